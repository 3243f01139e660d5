#pragma once

// A store over a real repository with one workspace: a worktree on "quillmere/<name>" cut
// from main, whose origin is a bare repository beside it. gh is the fake one, found on a
// login search path that holds nothing but git and it.

#include "FakeGh.h"
#include "RecordingLauncher.h"
#include "RepoFixture.h"
#include "TestIsolation.h"

#include "core/shell/LoginEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
