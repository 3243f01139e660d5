#pragma once

// A store over a real repository with one workspace: a worktree on "quillmere/<name>" cut
// from main, whose origin is a bare repository beside it. gh is the fake one, found on a
// login search path that holds nothing but git and it.

#include "RecordingLauncher.h"
#include "RepoFixture.h"
#include "TestIsolation.h"

#include "core/shell/LoginEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A store that does not probe the agents by itself.
class ViewStore : public AppStore {
public:
    ViewStore() { QCoreApplication::removePostedEvents(this, QEvent::MetaCall); }
};

class GhPath {
public:
    explicit GhPath(bool withGh)
    {
        using namespace Qt::StringLiterals;
        const QString bin = m_dir.filePath(u"bin"_s);
        QDir().mkpath(bin);
        QDir().mkpath(replies());
        QFile::link(u"/usr/bin/git"_s, bin + u"/git"_s);
        if (withGh)
            QFile::link(u"" QUILLMERE_FIXTURES "/bin/gh"_s, bin + u"/gh"_s);
        Environment env = Environment::systemEnvironment();
        env.insert(u"PATH"_s, bin);
        env.insert(u"QUILLMERE_FAKE_GH_REPLIES"_s, replies());
        env.insert(u"QUILLMERE_FAKE_GH_LOG"_s, log());
        LoginEnvironment::reset(env);
    }
    ~GhPath() { LoginEnvironment::reset(); }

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

    // The arguments of each gh call, in order.
    QList<QStringList> calls() const
    {
        QList<QStringList> out;
        const QString text = QString::fromUtf8(GitFixture::read(log()));
        for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
            out.append(line.split(QChar(0x1f)).mid(1));
        return out;
    }

    // The reply to "<group>-<command>": standard output, standard error, status, delay.
    void reply(const QString& key, const QByteArray& out, int status = 0, const QByteArray& err = {},
               double delay = 0)
    {
        using namespace Qt::StringLiterals;
        write(key + u".out"_s, out);
        write(key + u".err"_s, err);
        write(key + u".status"_s, QByteArray::number(status) + '\n');
        if (delay > 0)
            write(key + u".delay"_s, QByteArray::number(delay) + '\n');
    }

private:
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(replies() + u'/' + name);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QTemporaryDir m_dir;
};

namespace WorkspaceFixture {

struct Setup {
    RepoFixture::Setup repo;
    Workspace workspace;
    QString origin() const
    {
        using namespace Qt::StringLiterals;
        return repo.root + u"/origin.git"_s;
    }
};

// A registered repository and one workspace "feature" with a real worktree; `extra` adds
// extra chats to the record.
inline Setup make(QList<ChatTab> extra = {}, AgentKind agent = AgentKind::claude)
{
    using namespace Qt::StringLiterals;
    Setup s;
    s.repo = RepoFixture::make({{u".gitignore"_s, "*.log\n"}});
    Workspace& w = s.workspace;
    w.repoID = s.repo.repo.id;
    w.name = u"feature"_s;
    w.branch = u"quillmere/feature"_s;
    w.baseBranch = u"main"_s;
    w.path = s.repo.workspacesRoot() + u"/repo/feature"_s;
    w.agent = agent;
    if (!extra.isEmpty())
        w.extraChats = extra;
    QDir().mkpath(QFileInfo(w.path).path());
    GitFixture::must(s.repo.repoPath, {u"worktree"_s, u"add"_s, u"-q"_s, u"-b"_s, w.branch, w.path, u"main"_s});
    StoreFixture::writeState({s.repo.repo}, {w});
    return s;
}

inline ChatTab chat(const QString& title, AgentKind agent)
{
    ChatTab c;
    c.title = title;
    c.agent = agent;
    return c;
}

// The messages of a ref's commits, newest first, as git stored them (without the final line
// feeds git adds); empty when the ref is missing.
inline QStringList subjects(const QString& dir, const QString& ref)
{
    using namespace Qt::StringLiterals;
    const GitFixture::Result r = GitFixture::run(dir, {u"log"_s, u"--format=%B%x00"_s, ref, u"--"_s});
    if (r.status != 0)
        return {};
    QStringList out = r.out.split(QChar(0), Qt::SkipEmptyParts);
    for (QString& message : out) {
        while (message.startsWith(u'\n'))
            message.remove(0, 1);
        while (message.endsWith(u'\n'))
            message.chop(1);
    }
    out.removeAll(QString());
    return out;
}

inline QString status(const QString& dir)
{
    using namespace Qt::StringLiterals;
    return GitFixture::must(dir, {u"status"_s, u"--porcelain"_s, u"--ignored"_s});
}

} // namespace WorkspaceFixture
