/*
 * Drives WorkspaceView::createPR against a repository made for each test and checks what it leaves
 * behind: commits, the pushed branch, the arguments given to gh, the recorded address, launched
 * programs and the store's error text. The store is built before the view, because the view holds
 * on to it. createPR is a coroutine that starts at the call, so a test can look at the busy state
 * first and then let finish() turn the event loop until the work is done. Outcomes are read from
 * the store and from git, which lets one test delete the view halfway.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "WorkspaceFixture.h"

#include "features/workspace/BusyBanner.h"
#include "features/workspace/WorkspaceToolbar.h"
#include "features/workspace/WorkspaceView.h"
#include "shared/theme/AppearanceMode.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The two addresses differ only in their number, so a row can show which of two candidates was
// taken.
const QString kPR1 = u"https://github.com/acme/widgets/pull/1"_s;
const QString kPR2 = u"https://github.com/acme/widgets/pull/2"_s;

// Runs a task to its end while the event loop turns.
void finish(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

} // namespace

// Create PR against real git with a bare origin and the fake gh.
class PullRequestTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        GitFixture::configureHome();
    }

    void replies_data()
    {
        // A dirty row writes an untracked file first, so createPR has work to commit before it
        // pushes.
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        // The line break after the address must not end up in the recorded value.
        QTest::newRow("address on stdout")
            << true << (kPR1 + u"\n"_s).toUtf8() << 0 << QByteArray() << kPR1 << QString();
        // An address counts even when gh exits with 1 and names it on stderr: the existing pull
        // request is recorded and no error is set.
        QTest::newRow("on stderr, exit 1")
            << false << QByteArray() << 1
            << ("a pull request for branch \"quillmere/feature\" into branch \"main\" already exists:\n" + kPR2.toUtf8()
                + "\n")
            << kPR2 << QString();
        // Two leading spaces are enough for the address to be passed over, so status 0 still ends
        // in an error. The message quotes stderr as it came, with its line break.
        QTest::newRow("only indented")
            << true << ("  " + kPR1.toUtf8() + "\n") << 0 << QByteArray("Warning: 1 uncommitted change\n")
            << QString() << u"Couldn't open the pull request: Warning: 1 uncommitted change\n"_s;
        // With nothing on stderr the message falls back to a fixed text; what gh wrote to stdout
        // is not quoted.
        QTest::newRow("none, empty stderr") << false << QByteArray("Creating pull request…\n") << 1 << QByteArray()
                                            << QString() << u"Couldn't open the pull request: gh pr create failed"_s;
        // Stdout names pull request 1 and stderr pull request 2. The second is expected, so stderr
        // ranks after stdout in the search for the last address.
        QTest::newRow("several, last wins") << false << (kPR1 + u"\n"_s).toUtf8() << 0 << (kPR2 + u"\n"_s).toUtf8()
                                            << kPR2 << QString();
    }
    void replies()
    {
        QFETCH(bool, dirty);
        QFETCH(QByteArray, out);
        QFETCH(int, status);
        QFETCH(QByteArray, err);
        QFETCH(QString, address);
        QFETCH(QString, error);
        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        const Workspace& w = s.workspace;
        if (dirty)
            GitFixture::write(w.path + u"/new.txt"_s, "new\n");
        FakeGh gh;
        gh.reply(u"pr-create"_s, out, status, err);
        RecordingLauncher launcher;
        AppStore store;
        WorkspaceView view(store, w.id);
        // The spy has to exist before createPR starts, or an early bump would go uncounted.
        QSignalSpy bumps(&store, &AppStore::changesVersionChanged);

        // The call runs up to the coroutine's first wait, so the busy note and the disabled
        // actions can be checked before the event loop turns again.
        QCoro::Task<> task = view.createPR(w);
        QCOMPARE(view.busy(), std::optional<QString>(u"Opening pull request…"_s));
        QVERIFY(!view.workspaceToolbar()->createPullRequestAction()->isEnabled());
        QVERIFY(!view.workspaceToolbar()->commitAction()->isEnabled());
        finish(std::move(task));

        // The outer list holds one call, so a second run of gh would fail here as well as a wrong
        // base or head.
        QCOMPARE(gh.calls(), (QList<QStringList>{{u"pr"_s, u"create"_s, u"--fill"_s, u"--base"_s, u"main"_s,
                                                  u"--head"_s, u"quillmere/feature"_s}}));
        // The newest subject comes first. A dirty row has two, the automatic commit on top of
        // "initial"; a clean row has just "initial", so no empty commit is made.
        const QStringList messages = WorkspaceFixture::subjects(w.path, w.branch);
        QCOMPARE(messages.first(),
                 dirty ? u"Changes from Quillmere workspace feature"_s : u"initial"_s);
        QCOMPARE(messages.size(), dirty ? 2 : 1);
        // An empty status shows that the untracked file went into the commit too.
        QCOMPARE(WorkspaceFixture::status(w.path), QString());
        // The push must also set the upstream, and origin's branch must stand at the local HEAD,
        // so the fresh commit was pushed and not just the old one.
        QCOMPARE(GitFixture::must(w.path, {u"rev-parse"_s, u"--abbrev-ref"_s, u"quillmere/feature@{upstream}"_s}),
                 u"origin/quillmere/feature"_s);
        QCOMPARE(GitFixture::must(s.origin(), {u"rev-parse"_s, u"quillmere/feature"_s}),
                 GitFixture::must(w.path, {u"rev-parse"_s, u"HEAD"_s}));

        // An empty address column means that nothing was recorded and nothing was launched.
        QCOMPARE(store.workspace(w.id)->prURL, address.isEmpty() ? std::nullopt : std::optional<QString>(address));
        QList<RecordingLauncher::Launch> opened;
        if (!address.isEmpty())
            opened.append({u"xdg-open"_s, {address}});
        QCOMPARE(launcher.launches, opened);
        QCOMPARE(RepoFixture::lastError(store), error);
        // One bump is due in failing rows too, since the commit and the push have already happened
        // by the time gh answers.
        QCOMPARE(bumps.size(), 1);
        QCOMPARE(view.busy(), std::nullopt);
        QVERIFY(view.workspaceToolbar()->commitAction()->isEnabled());
        // The recorded address turns Create PR into its link.
        QCOMPARE(view.workspaceToolbar()->viewPullRequestAction()->isVisible(), !address.isEmpty());
    }

    // Without gh nothing runs: no busy note, no commit, no push, no bump.
    void noGh()
    {
        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        GitFixture::write(s.workspace.path + u"/new.txt"_s, "new\n");
        FakeGh gh{FakeGhOptions().notInstalled()};
        AppStore store;
        WorkspaceView view(store, s.workspace.id);
        QSignalSpy bumps(&store, &AppStore::changesVersionChanged);
        finish(view.createPR(s.workspace));
        QCOMPARE(RepoFixture::lastError(store),
                 u"Creating a pull request needs the GitHub CLI. Install it with: sudo apt install gh, then run gh "
                 u"auth login."_s);
        QCOMPARE(view.busy(), std::nullopt);
        QVERIFY(view.banner()->isHidden());
        QCOMPARE(bumps.size(), 0);
        // The file is still untracked, so it was neither staged nor committed.
        QCOMPARE(WorkspaceFixture::status(s.workspace.path), u"?? new.txt"_s);
        // git exits with 128 on a fatal error, here because origin has no such branch.
        QCOMPARE(GitFixture::run(s.origin(), {u"rev-parse"_s, u"--verify"_s, u"quillmere/feature"_s}).status, 128);
    }

    // git that cannot tell what changed is a failure: nothing is pushed without the work.
    void statusFails()
    {
        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        GitFixture::write(s.workspace.path + u"/new.txt"_s, "new\n");
        // A broken index: git status cannot read it.
        const QString index = GitFixture::must(s.workspace.path, {u"rev-parse"_s, u"--git-path"_s, u"index"_s});
        // git may print the index path relative to the workspace. absoluteFilePath resolves it
        // there and leaves an absolute path as it is.
        GitFixture::write(QDir(s.workspace.path).absoluteFilePath(index), "not an index");
        FakeGh gh;
        // gh is ready to answer with a good address, so the empty call list below proves that
        // createPR stopped before reaching it.
        gh.reply(u"pr-create"_s, (kPR1 + u"\n"_s).toUtf8());
        AppStore store;
        WorkspaceView view(store, s.workspace.id);
        QSignalSpy bumps(&store, &AppStore::changesVersionChanged);
        finish(view.createPR(s.workspace));
        QVERIFY2(RepoFixture::lastError(store).startsWith(u"Couldn't open the pull request: "_s),
                 qPrintable(RepoFixture::lastError(store)));
        // Some reason has to follow the prefix. Its wording is git's own, so only the length is
        // checked.
        QVERIFY(RepoFixture::lastError(store).size() > int(u"Couldn't open the pull request: "_s.size()));
        QVERIFY(gh.calls().isEmpty());
        QCOMPARE(GitFixture::run(s.origin(), {u"rev-parse"_s, u"--verify"_s, u"quillmere/feature"_s}).status, 128);
        // Unlike the case without gh, a failure after the work has begun still bumps the version
        // once.
        QCOMPARE(bumps.size(), 1);
        QCOMPARE(view.busy(), std::nullopt);
    }

    // The view goes while gh is slow: the store still gets the address and the bump.
    void viewGoneDuringGh()
    {
        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        FakeGh gh;
        gh.reply(u"pr-create"_s, (kPR1 + u"\n"_s).toUtf8(), 0, {}, 1.0);
        RecordingLauncher launcher;
        AppStore store;
        QSignalSpy bumps(&store, &AppStore::changesVersionChanged);
        // The view lives on the heap so that it can be deleted while its coroutine is waiting.
        auto* view = new WorkspaceView(store, s.workspace.id);
        QCoro::Task<> task = view->createPR(s.workspace);
        // Once the call is on record gh has been started, so the deletion falls after the push and
        // before the result is handled.
        QTRY_COMPARE_WITH_TIMEOUT(gh.calls().size(), 1, EventWait::defaultTimeoutMs);
        delete view;
        // The test owns the task, so it outlives the view. Whatever createPR does after gh answers
        // must not touch the deleted view.
        finish(std::move(task));
        QCOMPARE(store.workspace(s.workspace.id)->prURL, std::optional<QString>(kPR1));
        QCOMPARE(bumps.size(), 1);
        QCOMPARE(launcher.launches.size(), 1);
        QCOMPARE(RepoFixture::lastError(store), QString());
    }
};

QM_TEST(PullRequestTest)
#include "pullrequest.moc"
