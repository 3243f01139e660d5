#pragma once

// A store over a real repository with one workspace "feature" on its own worktree, whose
// origin is a bare repository beside it; gh is the fake of tests/fixtures/bin answering
// from a folder of the test's own, and both agents are the scripted agent.

#include "EventWait.h"
#include "FakeGh.h"
#include "GitFixture.h"
#include "RepoFixture.h"
#include "TurnFixture.h"

#include "core/appstore/AppStore.h"
#include "core/shell/LoginEnvironment.h"
#include "features/pullrequest/PullRequestPanel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace PullRequestFixture {

inline QByteArray fixture(const char* name)
{
    return FakeGh::fixture(QString::fromUtf8(name));
}

// The recorded `gh pr view` of #42 with some of its keys replaced.
inline QByteArray view(const QJsonObject& changes = {})
{
    QJsonObject o = QJsonDocument::fromJson(fixture("pr-view.json")).object();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        o.insert(it.key(), it.value());
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

inline const QString kURL = QString::fromUtf8("https://github.com/acme/widgets/pull/42");

struct Setup {
    RepoFixture::Setup repo;
    Workspace workspace;
    std::unique_ptr<FakeGh> gh;
    std::unique_ptr<TurnFixture::Agent> agent;
    std::unique_ptr<AppStore> store;

    QUuid id() const { return workspace.id; }
    QString git(const QStringList& args) const { return GitFixture::must(workspace.path, args); }
    // Waits until the agent has been started `n` times and its turn has ended.
    bool agentCalled(int n = 1) const
    {
        return QTest::qWaitFor([&] { return agent->calls() == n && !store->isRunning(workspace.id); },
                               EventWait::defaultTimeoutMs);
    }
    // The prompt of the agent's call `n`.
    QString prompt(int n = 1) const { return agent->args(n).constLast(); }
};

// `prURL` is what the workspace has recorded already: with the fixture's address the
// first load records nothing, so no second load follows.
inline Setup make(std::optional<QString> prURL = kURL, const QMap<QString, QByteArray>& files = {})
{
    using namespace Qt::StringLiterals;
    GitFixture::configureHome();
    Setup s;
    s.repo = RepoFixture::make(files);
    // The rest of the path serves git and the agent.
    s.gh = std::make_unique<FakeGh>(FakeGhOptions()
                                        .withoutGit()
                                        .thenSearch(u"/usr/bin:/bin"_s)
                                        .withEnvironment(Environment{
                                            {u"HOME"_s, QDir::homePath()},
                                            {u"ANTHROPIC_API_KEY"_s, u"made-up"_s},
                                        }));
    s.agent = std::make_unique<TurnFixture::Agent>(s.repo.path(u"agent"_s));
    s.agent->steps({u"exit 0"_s});
    Workspace& w = s.workspace;
    w.repoID = s.repo.repo.id;
    w.name = u"feature"_s;
    w.branch = u"quillmere/feature"_s;
    w.baseBranch = u"main"_s;
    w.path = s.repo.workspacesRoot() + u"/repo/feature"_s;
    w.agent = AgentKind::claude;
    w.prURL = prURL;
    QDir().mkpath(QFileInfo(w.path).path());
    GitFixture::must(s.repo.repoPath, {u"worktree"_s, u"add"_s, u"-q"_s, u"-b"_s, w.branch, w.path, u"main"_s});
    StoreFixture::writeState({s.repo.repo}, {w});
    s.store = std::make_unique<AppStore>();
    return s;
}

// Waits for the panel's next load to be applied or dropped.
inline bool loaded(PullRequestPanel& panel, int ms = EventWait::defaultTimeoutMs)
{
    QSignalSpy spy(&panel, &PullRequestPanel::loadFinished);
    return spy.wait(ms);
}

} // namespace PullRequestFixture
