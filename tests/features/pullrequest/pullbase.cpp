/*
 * Runs the panel's update from the base branch on git repositories set up for each test, with a
 * scripted pr-view reply, and checks the resulting history, the store's change counter, the
 * panel's busy and error texts and the calls to the agent. The order matters: Setup, reply and
 * commits come first, then the panel, then loaded(), and only then the update. One test starts it
 * with the button and lets the event loop finish it; the others wait on pullBase() directly.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "PullRequestFixture.h"

#include "features/pullrequest/PullRequestContent.h"

#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace PullRequestFixture;

namespace {

// A commit on main in the main repository, pushed to the origin.
QString commitOnMain(const Setup& s, const QMap<QString, QByteArray>& files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        GitFixture::write(s.repo.repoPath + u'/' + it.key(), it.value());
    GitFixture::commitAll(s.repo.repoPath, u"on main"_s);
    GitFixture::must(s.repo.repoPath, {u"push"_s, u"-q"_s, u"origin"_s, u"main"_s});
    return GitFixture::must(s.repo.repoPath, {u"rev-parse"_s, u"HEAD"_s});
}

bool contains(const Setup& s, const QString& commit)
{
    // The exit status is the answer: 0 when the commit is HEAD or one of its ancestors, 1 when it
    // is not.
    return GitFixture::run(s.workspace.path, {u"merge-base"_s, u"--is-ancestor"_s, commit, u"HEAD"_s}).status == 0;
}

QString gitPath(const Setup& s, const QString& name)
{
    // Git is asked for the place because a linked worktree keeps files such as MERGE_HEAD in a
    // directory of its own, not under a .git folder in the worktree.
    return GitFixture::must(s.workspace.path, {u"rev-parse"_s, u"--git-path"_s, name});
}

} // namespace

// QTest finds the private slots through the meta-object, so the moc output has to be included
// after the class.
class PullBaseTest : public QObject {
    Q_OBJECT
private slots:
    // A clean merge sends nothing and bumps the change counter once.
    void aCleanMerge()
    {
        Setup s = make();
        s.gh->reply(u"pr-view"_s, view());
        const QString commit = commitOnMain(s, {{u"main.txt"_s, "from main\n"}});
        PullRequestPanel panel(*s.store, s.id());
        QVERIFY(loaded(panel));
        // Both spies start after loaded(), so signals of the first load are not counted.
        QSignalSpy bumps(s.store.get(), &AppStore::changesVersionChanged);
        QSignalSpy busy(&panel, &PullRequestPanel::busyChanged);
        panel.content()->updateButton()->click();
        // Checked without waiting: the click itself has to set the text. The second busy change,
        // awaited next, is the one that clears it.
        QCOMPARE(panel.busy(), u"Merging main…"_s);
        QTRY_COMPARE_WITH_TIMEOUT(busy.size(), 2, EventWait::defaultTimeoutMs);
        QCOMPARE(panel.busy(), std::nullopt);
        QVERIFY(contains(s, commit));
        QCOMPARE(bumps.size(), 1);
        QCOMPARE(s.store->changesVersion(s.id()), 1);
        QCOMPARE(panel.error(), std::nullopt);
        // The bump reloads the panel.
        QTRY_COMPARE_WITH_TIMEOUT(s.gh->views(), 2, EventWait::defaultTimeoutMs);
        // Gives a late call to the agent time to arrive, so that the zero below means something.
        QTest::qWait(200);
        QCOMPARE(s.agent->calls(), 0);
    }

    // Conflicts go to the agent with both paths; the merge is left for it to finish.
    void conflictsInTwoFiles()
    {
        Setup s = make({}, {{u"a.txt"_s, "one\n"}, {u"b.txt"_s, "two\n"}});
        s.gh->reply(u"pr-view"_s, view());
        // Each side rewrites the same single line, "feature one" against "main one" for a.txt,
        // which git cannot merge by itself.
        GitFixture::write(s.workspace.path + u"/a.txt"_s, "feature one\n");
        GitFixture::write(s.workspace.path + u"/b.txt"_s, "feature two\n");
        GitFixture::commitAll(s.workspace.path, u"on the feature"_s);
        commitOnMain(s, {{u"a.txt"_s, "main one\n"}, {u"b.txt"_s, "main two\n"}});
        PullRequestPanel panel(*s.store, s.id());
        QVERIFY(loaded(panel));
        QCoro::waitFor(panel.pullBase());
        QCOMPARE(s.store->changesVersion(s.id()), 1);
        // MERGE_HEAD exists only while a merge is under way, so it was neither committed nor
        // aborted.
        QVERIFY(QFileInfo::exists(gitPath(s, u"MERGE_HEAD"_s)));
        QVERIFY(s.agentCalled());
        QCOMPARE(s.prompt(), u"Merging origin/main into this branch hit conflicts in:\na.txt\nb.txt\n\nResolve them "
                             "keeping both sides' intent, run the project's checks if there are any, and complete "
                             "the merge commit."_s);
        QCOMPARE(panel.error(), std::nullopt);
    }

    // Uncommitted work: the fetch has run, the merge has not.
    void aDirtyWorktreeIsRefused()
    {
        Setup s = make();
        s.gh->reply(u"pr-view"_s, view());
        const QString commit = commitOnMain(s, {{u"main.txt"_s, "from main\n"}});
        // An untracked file is enough to count as uncommitted work. Git alone would merge despite
        // it, since main.txt does not touch it.
        GitFixture::write(s.workspace.path + u"/draft.txt"_s, "not yet\n");
        PullRequestPanel panel(*s.store, s.id());
        QVERIFY(loaded(panel));
        QCoro::waitFor(panel.pullBase());
        QCOMPARE(panel.error(), u"Commit or discard your changes first, then update from main."_s);
        QCOMPARE(panel.busy(), std::nullopt);
        QVERIFY(!contains(s, commit));
        QCOMPARE(s.git({u"rev-parse"_s, u"origin/main"_s}), commit);
        QCOMPARE(s.store->changesVersion(s.id()), 0);
    }

    // The fetch fails at once; the merge uses origin/main as it already is.
    void anUnreachableOrigin()
    {
        Setup s = make();
        s.gh->reply(u"pr-view"_s, view());
        const QString commit = commitOnMain(s, {{u"main.txt"_s, "from main\n"}});
        // origin/main must hold the commit before the URL changes, because no later fetch can
        // bring it.
        s.git({u"fetch"_s, u"-q"_s, u"origin"_s});
        s.git({u"remote"_s, u"set-url"_s, u"origin"_s, s.repo.path(u"gone.git"_s)});
        PullRequestPanel panel(*s.store, s.id());
        QVERIFY(loaded(panel));
        QCoro::waitFor(panel.pullBase());
        QVERIFY(contains(s, commit));
        QCOMPARE(s.store->changesVersion(s.id()), 1);
        QCOMPARE(panel.error(), std::nullopt);
    }

    // A base named like an option never reaches git.
    void aBaseThatLooksLikeAnOptionIsRefused()
    {
        Setup s = make();
        s.gh->reply(u"pr-view"_s, view());
        Workspace w = *s.store->workspace(s.id());
        w.baseBranch = u"--upload-pack=touch pwned"_s;
        // The changed copy reaches the panel by way of the saved state and a new store. The panel
        // has to be built after this, as replacing the store destroys the old one.
        StoreFixture::writeState({s.repo.repo}, {w});
        s.store = std::make_unique<AppStore>();
        PullRequestPanel panel(*s.store, s.id());
        QVERIFY(loaded(panel));
        QCoro::waitFor(panel.pullBase());
        QCOMPARE(panel.error(), u"“--upload-pack=touch pwned” is not a valid base branch name."_s);
        QCOMPARE(panel.busy(), std::nullopt);
        // Taken as an option, the name would make git fetch run "touch pwned", so the file would
        // give it away.
        QVERIFY(!QFileInfo::exists(s.workspace.path + u"/pwned"_s));
        QCOMPARE(s.store->changesVersion(s.id()), 0);
    }
};

QM_TEST(PullBaseTest)
#include "pullbase.moc"
