#pragma once

// Real repositories for the git tests: a working repository whose origin is a local bare
// repository, so that fetch, push and origin/HEAD work without a network. The process's
// HOME is already a private temporary folder; the identity and defaults go into its
// .gitconfig, and the machine's configuration is off (GIT_CONFIG_NOSYSTEM).

#include "core/git/GitError.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace GitFixture {

// Runs an operation that may throw GitError to its end; answers the error's message, or
// none when it succeeded. (QCoro::waitFor never returns when the task throws.)
template <typename T>
std::optional<QString> failureOf(QCoro::Task<T> task)
{
    auto guarded = [](QCoro::Task<T> t) -> QCoro::Task<std::optional<QString>> {
        try {
            co_await std::move(t);
        } catch (const GitError& e) {
            co_return e.message();
        }
        co_return std::nullopt;
    };
    return QCoro::waitFor(guarded(std::move(task)));
}

struct Result {
    int status = 0;
    QString out;
    QString err;
};

inline Result run(const QString& dir, const QStringList& args)
{
    using namespace Qt::StringLiterals;
    QProcess p;
    p.setProgram(u"git"_s);
    p.setArguments(QStringList{u"-C"_s, dir} + args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    p.waitForFinished(-1);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Set-up steps must work; a failing one stops the test binary with git's words.
inline QString must(const QString& dir, const QStringList& args)
{
    const Result r = run(dir, args);
    if (r.status != 0)
        qFatal("git %s failed in %s: %s", qPrintable(args.join(u' ')), qPrintable(dir), qPrintable(r.err));
    return r.out.trimmed();
}

inline void write(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

inline QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Once per test process: who commits, and the branch a new repository starts on.
inline void configureHome()
{
    using namespace Qt::StringLiterals;
    if (qEnvironmentVariable("GIT_CONFIG_NOSYSTEM") != u"1")
        qFatal("the git tests must run with GIT_CONFIG_NOSYSTEM=1");
    write(QDir::homePath() + u"/.gitconfig"_s,
          "[user]\n\tname = Test Person\n\temail = test@example.invalid\n"
          "[init]\n\tdefaultBranch = main\n"
          "[advice]\n\tdetachedHead = false\n");
}

// A repository "repo" under `root` with one commit of `files` on main, pushed to the bare
// repository "origin.git" beside it, with origin/HEAD pointing at main.
inline QString makeRepo(const QString& root, const QMap<QString, QByteArray>& files = {})
{
    using namespace Qt::StringLiterals;
    const QString repo = root + u"/repo"_s;
    const QString origin = root + u"/origin.git"_s;
    QDir().mkpath(repo);
    must(repo, {u"init"_s, u"-q"_s});
    write(repo + u"/README.md"_s, "hello\n");
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        write(repo + u'/' + it.key(), it.value());
    must(repo, {u"add"_s, u"-A"_s});
    must(repo, {u"commit"_s, u"-qm"_s, u"initial"_s});
    must(root, {u"init"_s, u"-q"_s, u"--bare"_s, origin});
    must(repo, {u"remote"_s, u"add"_s, u"origin"_s, origin});
    must(repo, {u"push"_s, u"-q"_s, u"-u"_s, u"origin"_s, u"main"_s});
    must(repo, {u"remote"_s, u"set-head"_s, u"origin"_s, u"main"_s});
    return repo;
}

inline void commitAll(const QString& dir, const QString& message)
{
    using namespace Qt::StringLiterals;
    must(dir, {u"add"_s, u"-A"_s});
    must(dir, {u"commit"_s, u"-qm"_s, message});
}

} // namespace GitFixture
