#pragma once

// The fake gh of tests/fixtures/bin on a login search path of the test's own, with its
// replies and its call log in a temporary folder. The login environment is preset, so a
// real gh installed on the machine is never reached; the fake learns from it where its
// replies and its log live. One protocol for every area: see tests/fixtures/bin/gh.

#include "GitFixture.h"

#include "core/shell/LoginEnvironment.h"
#include "platform/Environment.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

class FakeGhOptions {
public:
    // Without gh anywhere on the search path, as on a machine that lacks it.
    FakeGhOptions& notInstalled(bool absent = true)
    {
        installed = !absent;
        return *this;
    }
    // Without git beside the fake: for tests that run gh alone.
    FakeGhOptions& withoutGit()
    {
        git = false;
        return *this;
    }
    // Folders searched after the fake's own (the agents' scripts need a shell's tools).
    FakeGhOptions& thenSearch(const QString& path)
    {
        morePath = path;
        return *this;
    }
    // The rest of the login environment; the process's own when not given.
    FakeGhOptions& withEnvironment(const Environment& env)
    {
        environment = env;
        return *this;
    }

    bool installed = true;
    bool git = true;
    QString morePath;
    std::optional<Environment> environment;
};

class FakeGh {
public:
    explicit FakeGh(FakeGhOptions options = {})
    {
        using namespace Qt::StringLiterals;
        QDir().mkpath(bin());
        QDir().mkpath(replies());
        QDir().mkpath(m_dir.filePath(u"repo"_s));
        m_folder = QDir(m_dir.filePath(u"repo"_s)).canonicalPath();
        if (options.git)
            QFile::link(u"/usr/bin/git"_s, bin() + u"/git"_s);
        if (options.installed)
            install();
        Environment env = options.environment.value_or(Environment::systemEnvironment());
        env.insert(u"PATH"_s, options.morePath.isEmpty() ? bin() : bin() + u':' + options.morePath);
        env.insert(u"QUILLMERE_FAKE_GH_REPLIES"_s, replies());
        env.insert(u"QUILLMERE_FAKE_GH_LOG"_s, log());
        LoginEnvironment::reset(env);
    }
    ~FakeGh() { LoginEnvironment::reset(); }
    FakeGh(const FakeGh&) = delete;
    FakeGh& operator=(const FakeGh&) = delete;

    QString bin() const
    {
        using namespace Qt::StringLiterals;
        return m_dir.filePath(u"bin"_s);
    }
    QString replies() const
    {
        using namespace Qt::StringLiterals;
        return m_dir.filePath(u"replies"_s);
    }
    QString log() const
    {
        using namespace Qt::StringLiterals;
        return m_dir.filePath(u"gh.log"_s);
    }
    // An empty folder for commands to run in.
    QString folder() const { return m_folder; }

    void install()
    {
        using namespace Qt::StringLiterals;
        QFile::link(u"" QUILLMERE_FIXTURES "/bin/gh"_s, bin() + u"/gh"_s);
    }
    void uninstall()
    {
        using namespace Qt::StringLiterals;
        QFile::remove(bin() + u"/gh"_s);
    }

    // Forgets every reply and every recorded call.
    void reset()
    {
        QDir(replies()).removeRecursively();
        QDir().mkpath(replies());
        QFile::remove(log());
    }

    // The reply to a key ("pr-view", "run-view-8912345678"): standard output, standard
    // error, status, a delay in seconds; `call` > 0 only for that call of the key.
    void reply(const QString& key, const QByteArray& out, int status = 0, const QByteArray& err = {},
               double delay = 0, int call = 0)
    {
        using namespace Qt::StringLiterals;
        const QString base = call > 0 ? key + u'.' + QString::number(call) : key;
        write(base + u".out"_s, out);
        write(base + u".err"_s, err);
        write(base + u".status"_s, QByteArray::number(status) + '\n');
        if (delay > 0)
            write(base + u".delay"_s, QByteArray::number(delay) + '\n');
    }
    // The same with standard output from the fixture file of tests/fixtures/gh of that
    // name, or, when there is none, the text itself.
    void replyFile(const QString& key, const QString& fixtureOrText, int status = 0, const QByteArray& err = {},
                   double delay = 0)
    {
        QFile file(fixturePath(fixtureOrText));
        const bool isFixture = !fixtureOrText.isEmpty() && file.open(QIODevice::ReadOnly);
        reply(key, isFixture ? file.readAll() : fixtureOrText.toUtf8(), status, err, delay);
    }
    // A failure whose standard error is the fixture file of that name.
    void replyError(const QString& key, const QString& errFixture, int status)
    {
        QFile file(fixturePath(errFixture));
        QVERIFY(file.open(QIODevice::ReadOnly));
        reply(key, {}, status, file.readAll());
    }

    // The arguments of each call, in order; only those that begin with `prefix` when given.
    QList<QStringList> calls(const QStringList& prefix = {}) const
    {
        QList<QStringList> out;
        for (const QStringList& call : callsWithFolder()) {
            const QStringList args = call.mid(1);
            if (args.mid(0, prefix.size()) == prefix)
                out.append(args);
        }
        return out;
    }
    // Each call as its working folder, then its arguments.
    QList<QStringList> callsWithFolder() const
    {
        QList<QStringList> out;
        QFile file(log());
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                out.append(QString::fromUtf8(line).split(QChar(0x1f)));
        }
        return out;
    }
    qsizetype views() const
    {
        using namespace Qt::StringLiterals;
        return calls({u"pr"_s, u"view"_s}).size();
    }

    // The bytes of a fixture file of tests/fixtures/gh.
    static QByteArray fixture(const QString& name) { return GitFixture::read(fixturePath(name)); }

private:
    static QString fixturePath(const QString& name)
    {
        using namespace Qt::StringLiterals;
        return u"" QUILLMERE_FIXTURES "/gh/"_s + name;
    }

    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(replies() + u'/' + name);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QTemporaryDir m_dir;
    QString m_folder;
};
