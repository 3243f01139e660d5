/*
 * Tests how an AppStore takes on, clones, edits and drops git repositories. Cases that need
 * existing records write the state file first and build the store afterwards, then call the store
 * and check its lists, its selection and its last error. Asynchronous calls go through wait before
 * anything is checked. Clones land under Quillmere/repos in the home folder, which init removes
 * before each test and each data row, so a folder left by one case cannot decide the next.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "RepoFixture.h"

#include "core/appstore/WorkspaceNames.h"
#include "core/shell/StreamingProcess.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace RepoFixture;

class ReposTest : public QObject {
    Q_OBJECT

    static QString clonesFolder() { return QDir::homePath() + u"/Quillmere/repos"_s; }

private slots:
    void initTestCase() { GitFixture::configureHome(); }
    void init() { QDir(clonesFolder()).removeRecursively(); }

    // Only the exact lower-case "codex" picks codex; an unset default and "Codex" both give
    // claude.
    void addSubfolderRegistersTopLevel_data()
    {
        QTest::addColumn<QString>("defaultAgent");
        QTest::addColumn<AgentKind>("agent");
        QTest::newRow("unset") << QString() << AgentKind::claude;
        QTest::newRow("codex") << u"codex"_s << AgentKind::codex;
        QTest::newRow("Codex is not codex") << u"Codex"_s << AgentKind::claude;
    }

    // Adding a folder inside a work tree registers the tree's root, creates a workspace for it,
    // selects that workspace and saves the state, all from the one call.
    void addSubfolderRegistersTopLevel()
    {
        QFETCH(QString, defaultAgent);
        QFETCH(AgentKind, agent);
        Setup s = make({{u"sub/file.txt"_s, "x\n"}}, false);
        if (!defaultAgent.isEmpty())
            UserDefaults::standard().setValue(u"defaultAgent"_s, defaultAgent);
        AppStore store;
        wait(store.addRepository(s.repoPath + u"/sub"_s));

        QCOMPARE(lastError(store), QString());
        QCOMPARE(store.repos().size(), 1);
        const Repo r = store.repos().first();
        // Git's own answer is the reference, since it may spell the path differently from the
        // fixture, for instance with symbolic links resolved.
        QCOMPARE(r.path, GitFixture::must(s.repoPath, {u"rev-parse"_s, u"--show-toplevel"_s}));
        QCOMPARE(r.name, u"repo"_s);
        QCOMPARE(r.defaultBranch, u"main"_s);
        QVERIFY(r.setupScript.isEmpty() && r.runScript.isEmpty());

        QCOMPARE(store.workspaces().size(), 1);
        const Workspace w = store.workspaces().first();
        QCOMPARE(w.agent, agent);
        QVERIFY(WorkspaceNames::pool().contains(w.name));
        QCOMPARE(store.selection(), std::optional<QUuid>(w.id));
        // The saved id is upper case and has no braces, while QUuid::toString writes lower case,
        // hence the conversion before the search.
        QVERIFY(StoreFixture::readAll(StoreFixture::statePath()).contains(r.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
    }

    void addFolderOutsideGit()
    {
        make({}, false);
        const QString plain = QDir::homePath() + u"/x"_s;
        QDir().mkpath(plain);
        AppStore store;
        wait(store.addRepository(plain));
        QCOMPARE(lastError(store), u"x isn't a git repository. Run git init there, or clone one first."_s);
        QVERIFY(store.repos().isEmpty());
    }

    // Adding a known path creates nothing and only moves the selection. The workspaces carry the
    // numbers 1, 2 and 3; gone has the highest but is archived, so the choice falls on newer, not
    // on older.
    void addRegisteredSelectsItsFirstActiveWorkspace()
    {
        Setup s = make();
        Workspace older = StoreFixture::workspace(s.repo, u"older"_s, 1);
        Workspace newer = StoreFixture::workspace(s.repo, u"newer"_s, 2);
        Workspace gone = StoreFixture::workspace(s.repo, u"gone"_s, 3);
        gone.archived = true;
        StoreFixture::writeState({s.repo}, {older, newer, gone});
        AppStore store;
        wait(store.addRepository(s.repoPath));
        QCOMPARE(store.selection(), std::optional<QUuid>(newer.id));
        QCOMPARE(store.repos().size(), 1);
        QCOMPARE(store.workspaces().size(), 3);
        QVERIFY(!UserDefaults::standard().contains(u"lastSelection"_s));

        // All archived: nothing to show.
        StoreFixture::writeState({s.repo}, {gone});
        AppStore again;
        // A selection is set first, so that an empty one afterwards shows that adding cleared it.
        again.select(QUuid::createUuid());
        wait(again.addRepository(s.repoPath));
        QCOMPARE(again.selection(), std::nullopt);
        QCOMPARE(again.workspaces().size(), 1);
    }

    void cloneFromBareRepository()
    {
        Setup s = make({}, false);
        AppStore store;
        wait(store.cloneRepository(u"file://"_s + s.path(u"origin.git"_s)));
        QCOMPARE(lastError(store), QString());
        QCOMPARE(store.repos().size(), 1);
        QCOMPARE(store.repos().first().path, clonesFolder() + u"/origin"_s);
        QCOMPARE(store.repos().first().defaultBranch, u"main"_s);
        QVERIFY(QFileInfo::exists(clonesFolder() + u"/origin/README.md"_s));
        QCOMPARE(store.workspaces().size(), 1);

        // The folder is there now: no clone, the registered repository is shown.
        GitFixture::write(clonesFolder() + u"/origin/marker"_s, "mine\n");
        // The same repository is spelled as a plain path with a trailing slash this time, and both
        // spellings must come down to the name origin. The marker would be lost if a new clone
        // replaced the folder.
        wait(store.cloneRepository(s.path(u"origin.git/"_s)));
        QCOMPARE(lastError(store), QString());
        QCOMPARE(store.repos().size(), 1);
        QCOMPARE(store.selection(), std::optional<QUuid>(store.workspaces().first().id));
        QVERIFY(QFileInfo::exists(clonesFolder() + u"/origin/marker"_s));
    }

    void cloneIntoExistingFolderThatIsNoRepository()
    {
        make({}, false);
        QDir().mkpath(clonesFolder() + u"/plain"_s);
        AppStore store;
        // The .invalid domain never resolves, so an attempt to clone would fail with another
        // message; this one shows that the existing folder was looked at instead.
        wait(store.cloneRepository(u"https://example.invalid/someone/plain.git"_s));
        QCOMPARE(lastError(store), u"plain isn't a git repository. Run git init there, or clone one first."_s);
        QVERIFY(store.repos().isEmpty());
    }

    // No address leaves a usable folder name once ".git" is taken off its last component: ".git"
    // leaves nothing and "..git" leaves ".". A name of "." or ".." would mean the clones folder
    // itself or its parent.
    void cloneRefusesAddressesWithoutAName_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << QString();
        QTest::newRow(".git alone") << u"https://example.invalid/.git"_s;
        QTest::newRow("dot") << u"https://example.invalid/a/."_s;
        QTest::newRow("dot dot") << u"https://example.invalid/a/.."_s;
        QTest::newRow("dot dot with .git") << u"https://example.invalid/..git"_s;
        QTest::newRow("slashes") << u"///"_s;
    }

    void cloneRefusesAddressesWithoutAName()
    {
        QFETCH(QString, address);
        make({}, false);
        AppStore store;
        wait(store.cloneRepository(address));
        QCOMPARE(lastError(store), u"That doesn't look like a repository URL."_s);
        QVERIFY(!QFileInfo::exists(clonesFolder()));
    }

    // Git reads an argument with leading dashes as an option unless told otherwise. The error must
    // therefore quote the whole string as the thing that could not be cloned, and no folder app,
    // named after the part behind the last slash, may remain.
    void cloneTakesAnAddressBeginningWithDashAsAnAddress()
    {
        make({}, false);
        AppStore store;
        wait(store.cloneRepository(u"--upload-pack=touch pwned/app.git"_s));
        const QString error = lastError(store);
        QVERIFY2(error.startsWith(u"Couldn't clone: "_s) && error.contains(u"--upload-pack=touch pwned/app.git"_s),
                 qPrintable(error));
        QVERIFY(!QFileInfo::exists(clonesFolder() + u"/app"_s));
        QVERIFY(store.repos().isEmpty());
    }

    // The name is the last component without ".git", wherever that occurs: "my.gitlab-tools.git"
    // loses it twice and becomes "mylab-tools".
    void cloneNames_data()
    {
        QTest::addColumn<QString>("tail");
        QTest::addColumn<QString>("name");
        QTest::newRow(".git suffix") << u"app.git"_s << u"app"_s;
        QTest::newRow("trailing slash") << u"app/"_s << u"app"_s;
        QTest::newRow("every .git goes") << u"my.gitlab-tools.git"_s << u"mylab-tools"_s;
    }

    void cloneNames()
    {
        // A folder of that name already exists and is no repository: the message names it,
        // which shows the name without running git.
        QFETCH(QString, tail);
        QFETCH(QString, name);
        make({}, false);
        QDir().mkpath(clonesFolder() + u'/' + name);
        AppStore store;
        wait(store.cloneRepository(u"https://example.invalid/o/"_s + tail));
        QCOMPARE(lastError(store), name + u" isn't a git repository. Run git init there, or clone one first."_s);
    }

    void updateRepoReplacesByIdOnly()
    {
        Setup s = make();
        AppStore store;
        Repo changed = s.repo;
        changed.runScript = u"npm run dev"_s;
        store.updateRepo(changed);
        QCOMPARE(store.repos().first().runScript, u"npm run dev"_s);
        QVERIFY(StoreFixture::readAll(StoreFixture::statePath()).contains("npm run dev"));

        // The copy shares path and name with the registered repository and differs in id and
        // script. An unknown id is neither added nor matched by path.
        Repo stranger = changed;
        stranger.id = QUuid::createUuid();
        stranger.runScript = u"other"_s;
        store.updateRepo(stranger);
        QCOMPARE(store.repos(), QList<Repo>{changed});
    }

    // Removing a repository takes its workspaces along, archived ones included, and clears a
    // selection that pointed at one of them. Other repositories' records stay, and so does the
    // checkout on disk.
    void removeRepositoryStopsAndForgetsItsWorkspaces()
    {
        Setup s = make();
        Repo other = StoreFixture::repo(u"other"_s);
        Workspace a = StoreFixture::workspace(s.repo, u"a"_s, 1);
        Workspace b = StoreFixture::workspace(s.repo, u"b"_s, 2);
        b.archived = true;
        Workspace keep = StoreFixture::workspace(other, u"keep"_s, 3);
        StoreFixture::writeState({s.repo, other}, {a, b, keep});
        AppStore store;
        store.select(a.id);

        // A run script of the removed repository's workspace gets its interrupt.
        auto run = std::make_shared<StreamingProcess>(
            u"/bin/sh"_s, QStringList{u"-c"_s, u"trap 'exit 9' INT; echo up; while :; do sleep 0.05; done"_s}, u"/"_s,
            Environment{{u"PATH"_s, u"/usr/bin:/bin"_s}});
        // The script prints "up" only after setting its trap, so waiting for output guarantees
        // that the interrupt will be caught. It sleeps in steps of 0.05 seconds because a shell
        // runs a trap only once the foreground command has ended.
        bool up = false;
        std::optional<ProcessEnd> status;
        QVERIFY(!wait(
            run->start([&](const QString&) { up = true; }, [&](const ProcessEnd& end, const QString&) { status = end; })));
        QVERIFY(QTest::qWaitFor([&] { return up; }, EventWait::defaultTimeoutMs));
        store.setRunProcess(a.id, run);

        store.removeRepository(s.repo);
        QCOMPARE(store.repos(), QList<Repo>{other});
        QCOMPARE(store.workspaces(), QList<Workspace>{keep});
        QCOMPARE(store.selection(), std::nullopt);
        QVERIFY(QTest::qWaitFor([&] { return status.has_value(); }, 2500));
        // Code 9 comes from the trap, so the script was interrupted and ended by itself; a kill
        // would have given a different end.
        QCOMPARE(*status, ProcessEnd::exited(9));
        QVERIFY(QFileInfo::exists(s.repoPath));

        // Removing another repository keeps the selection.
        store.select(keep.id);
        Repo third = StoreFixture::repo(u"third"_s);
        store.removeRepository(third);
        QCOMPARE(store.selection(), std::optional<QUuid>(keep.id));
    }
};

QM_TEST(ReposTest)
#include "repos.moc"
