#pragma once

// A store over a real repository with one workspace "feature" on its own worktree, whose
// origin is a bare repository beside it; gh is the fake of tests/fixtures/bin answering
// from a folder of the test's own, and both agents are the scripted agent.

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

// The fake gh first on the login search path; the rest of the path serves git and the agent.
class Gh {
public:
    Gh()
    {
        using namespace Qt::StringLiterals;
        QDir().mkpath(bin());
        QDir().mkpath(replies());
        QFile::link(u"" QUILLMERE_FIXTURES "/bin/gh"_s, bin() + u"/gh"_s);
        LoginEnvironment::reset(Environment{
            {u"PATH"_s, bin() + u":/usr/bin:/bin"_s},
            {u"HOME"_s, QDir::homePath()},
            {u"ANTHROPIC_API_KEY"_s, u"made-up"_s},
            {u"QUILLMERE_FAKE_GH_REPLIES"_s, replies()},
            {u"QUILLMERE_FAKE_GH_LOG"_s, log()},
        });
    }
    ~Gh() { LoginEnvironment::reset(); }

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

    // The reply to a key ("pr-view", "run-view-8912345678"); `call` > 0 only for that call.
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

    // The arguments of each call, in order; only those that begin with `prefix` when given.
    QList<QStringList> calls(const QStringList& prefix = {}) const
    {
        using namespace Qt::StringLiterals;
        QList<QStringList> out;
        const QString text = QString::fromUtf8(GitFixture::read(log()));
        for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList args = line.split(QChar(0x1f)).mid(1);
            if (args.mid(0, prefix.size()) == prefix)
                out.append(args);
        }
        return out;
    }
    qsizetype views() const
    {
        using namespace Qt::StringLiterals;
        return calls({u"pr"_s, u"view"_s}).size();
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

inline QByteArray fixture(const char* name)
{
    return GitFixture::read(QString::fromUtf8(QUILLMERE_FIXTURES "/gh/") + QString::fromUtf8(name));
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

// A store that does not probe the agents by itself.
class Store : public AppStore {
public:
    Store() { QCoreApplication::removePostedEvents(this, QEvent::MetaCall); }
};

struct Setup {
    RepoFixture::Setup repo;
    Workspace workspace;
    std::unique_ptr<Gh> gh;
    std::unique_ptr<TurnFixture::Agent> agent;
    std::unique_ptr<Store> store;

    QUuid id() const { return workspace.id; }
    QString git(const QStringList& args) const { return GitFixture::must(workspace.path, args); }
    // Waits until the agent has been started `n` times and its turn has ended.
    bool agentCalled(int n = 1) const
    {
        return QTest::qWaitFor([&] { return agent->calls() == n && !store->isRunning(workspace.id); }, 20000);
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
    s.gh = std::make_unique<Gh>();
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
    s.store = std::make_unique<Store>();
    return s;
}

// Waits for the panel's next load to be applied or dropped.
inline bool loaded(PullRequestPanel& panel, int ms = 20000)
{
    QSignalSpy spy(&panel, &PullRequestPanel::loadFinished);
    return spy.wait(ms);
}

} // namespace PullRequestFixture
