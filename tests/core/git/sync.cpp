/*
 * Drives commitAllAndPush and mergeFromOrigin through clean, dirty, conflicting and unreachable
 * situations and then asks git what really happened. init puts the repository on a feature branch
 * that origin does not have yet; commitOnOriginMain plays the other person by pushing from a
 * second clone. Errors are read with failureOf, or with outcomeOf where the value matters as well.
 * The checks look at commits, the working tree and origin, so a call that reports success without
 * doing its work still fails the test.
 */
#include "TestRegistry.h"

#include "GitFixture.h"
#include "core/git/Git.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace GitFixture;

// Lets the enum travel through addColumn and QFETCH. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(BaseMerge::Result)

namespace {

// An operation's value, or the message of its GitError.
template <typename T>
std::pair<std::optional<T>, std::optional<QString>> outcomeOf(QCoro::Task<T> task)
{
    // A coroutine lambda without captures: the task comes in as a parameter and is moved into the
    // coroutine's own frame, so nothing in it depends on the closure object staying alive.
    auto guarded = [](QCoro::Task<T> t) -> QCoro::Task<std::pair<std::optional<T>, std::optional<QString>>> {
        std::optional<T> value;
        try {
            value = co_await std::move(t);
        } catch (const GitError& e) {
            // One half of the pair is filled and the other empty. Exceptions other than GitError
            // are not caught here and reach the test.
            co_return std::pair{std::optional<T>(), std::optional(e.message())};
        }
        co_return std::pair{std::move(value), std::optional<QString>()};
    };
    return QCoro::waitFor(guarded(std::move(task)));
}

} // namespace

// Committing and pushing a worktree's work, and merging the base branch into it, with real
// git and a bare origin beside the repository.
class SyncTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_repo;
    const QString m_branch = u"quillmere/feature"_s;

    QString origin() const { return m_root->path() + u"/origin.git"_s; }
    QString path(const QString& name) const { return m_repo + u'/' + name; }
    // Newest first, as git log prints them.
    QStringList subjects() const { return must(m_repo, {u"log"_s, u"--format=%s"_s}).split(u'\n'); }
    // Uses run and not must, because a failing rev-parse is the answer "no" here.
    bool onOrigin(const QString& ref) const { return run(origin(), {u"rev-parse"_s, u"--verify"_s, ref}).status == 0; }

    // A commit on main pushed to origin from a clone, as another person's work arrives.
    QString commitOnOriginMain(const QMap<QString, QByteArray>& files)
    {
        // Cloned on the first call and reused by later ones in the same test; it lies below m_root
        // and goes away with it.
        const QString other = m_root->path() + u"/other"_s;
        if (!QFileInfo::exists(other))
            must(m_root->path(), {u"clone"_s, u"-q"_s, origin(), other});
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            write(other + u'/' + it.key(), it.value());
        commitAll(other, u"on main"_s);
        must(other, {u"push"_s, u"-q"_s, u"origin"_s, u"main"_s});
        // The hash lets a test ask later whether exactly this commit reached the feature branch.
        return must(other, {u"rev-parse"_s, u"HEAD"_s});
    }

private slots:
    void initTestCase() { configureHome(); }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_repo = makeRepo(m_root->path(), {{u"a.txt"_s, "one\n"}, {u"b.txt"_s, "two\n"}});
        // Switching does not push, so onOrigin(m_branch) is false until the code under test
        // pushes.
        must(m_repo, {u"switch"_s, u"-qc"_s, m_branch});
    }

    void commitAllAndPush_data()
    {
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<bool>("push");
        QTest::newRow("changes, pushed") << true << true;
        QTest::newRow("clean: only the push") << false << true;
        QTest::newRow("changes, not pushed") << true << false;
        QTest::newRow("clean, not pushed: nothing") << false << false;
    }
    void commitAllAndPush()
    {
        QFETCH(bool, dirty);
        QFETCH(bool, push);
        if (dirty) {
            // One tracked file edited and one untracked file added: the tree is clean afterwards
            // only if both were committed.
            write(path(u"a.txt"_s), "changed\n");
            write(path(u"new.txt"_s), "new\n");
        }
        // The clean rows expect no error either, so the commit has to be skipped there; git commit
        // with nothing to commit would fail.
        QCOMPARE(failureOf(Git::commitAllAndPush(m_repo, u"Ship it"_s, m_branch, push)), std::nullopt);
        // The parentheses keep the preprocessor from splitting the macro's arguments at the comma
        // inside the braces.
        QCOMPARE(subjects(), dirty ? (QStringList{u"Ship it"_s, u"initial"_s}) : QStringList{u"initial"_s});
        QCOMPARE(must(m_repo, {u"status"_s, u"--porcelain"_s}), QString());
        QCOMPARE(onOrigin(m_branch), push);
        if (push)
            QCOMPARE(must(origin(), {u"rev-parse"_s, m_branch}), must(m_repo, {u"rev-parse"_s, u"HEAD"_s}));
    }

    // A status git cannot give is no clean tree: nothing is committed or pushed.
    void aStatusGitCannotGiveStopsEverything()
    {
        write(path(u"new.txt"_s), "new\n");
        // git can no longer read the index, so status fails even though new.txt is there to
        // commit.
        write(QDir(m_repo).absoluteFilePath(must(m_repo, {u"rev-parse"_s, u"--git-path"_s, u"index"_s})),
              "not an index");
        // The push argument is left out, and the default is to push, as the next test shows. The
        // branch missing on origin therefore means that the call stopped early.
        const std::optional<QString> error = failureOf(Git::commitAllAndPush(m_repo, u"Ship it"_s, m_branch));
        QVERIFY(error);
        QVERIFY2(error->contains(u"index"_s), qPrintable(*error));
        QCOMPARE(subjects(), QStringList{u"initial"_s});
        QVERIFY(!onOrigin(m_branch));
    }

    // A failed push leaves the commit; a second call has nothing to commit and only pushes.
    void aFailedPushKeepsTheCommit()
    {
        write(path(u"new.txt"_s), "new\n");
        // Nothing exists at this path, so the commit succeeds and the push after it fails.
        must(m_repo, {u"remote"_s, u"set-url"_s, u"origin"_s, m_root->path() + u"/gone.git"_s});
        QVERIFY(failureOf(Git::commitAllAndPush(m_repo, u"Ship it"_s, m_branch)));
        QCOMPARE(subjects(), (QStringList{u"Ship it"_s, u"initial"_s}));
        must(m_repo, {u"remote"_s, u"set-url"_s, u"origin"_s, origin()});
        QCOMPARE(failureOf(Git::commitAllAndPush(m_repo, u"Ship it"_s, m_branch)), std::nullopt);
        QCOMPARE(subjects(), (QStringList{u"Ship it"_s, u"initial"_s}));
        QVERIFY(onOrigin(m_branch));
    }

    void mergeFromOrigin_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<BaseMerge::Result>("result");
        QTest::addColumn<QStringList>("conflicts");
        QTest::newRow("merged") << u"new on main"_s << BaseMerge::Result::merged << QStringList();
        // Being up to date counts as merged; there is no separate result for it.
        QTest::newRow("nothing new") << u"nothing"_s << BaseMerge::Result::merged << QStringList();
        QTest::newRow("conflicts in two files") << u"conflicts"_s << BaseMerge::Result::stopped
                                                << QStringList{u"a.txt"_s, u"b.txt"_s};
        QTest::newRow("uncommitted: not tried") << u"uncommitted"_s << BaseMerge::Result::uncommitted << QStringList();
        // The fetch fails, but the remote-tracking branch is merged as it was.
        QTest::newRow("origin unreachable") << u"unreachable"_s << BaseMerge::Result::merged << QStringList();
    }
    void mergeFromOrigin()
    {
        QFETCH(QString, situation);
        QFETCH(BaseMerge::Result, result);
        QFETCH(QStringList, conflicts);
        // The commit that origin's main gained, or empty in the "nothing" row.
        std::optional<QString> arrived;
        // The uncommitted row gets a new commit too, so there is something to merge and only the
        // edit stands in the way.
        if (situation == u"new on main"_s || situation == u"uncommitted"_s) {
            arrived = commitOnOriginMain({{u"c.txt"_s, "from main\n"}});
        } else if (situation == u"conflicts"_s) {
            // Both sides rewrite the single line of each file, which git cannot merge by itself.
            write(path(u"a.txt"_s), "feature one\n");
            write(path(u"b.txt"_s), "feature two\n");
            commitAll(m_repo, u"on the feature"_s);
            arrived = commitOnOriginMain({{u"a.txt"_s, "main one\n"}, {u"b.txt"_s, "main two\n"}});
        } else if (situation == u"unreachable"_s) {
            arrived = commitOnOriginMain({{u"c.txt"_s, "from main\n"}});
            // Fetched while origin still answers, so origin/main already holds the commit when the
            // address breaks.
            must(m_repo, {u"fetch"_s, u"-q"_s, u"origin"_s});
            must(m_repo, {u"remote"_s, u"set-url"_s, u"origin"_s, m_root->path() + u"/gone.git"_s});
        }
        if (situation == u"uncommitted"_s)
            write(path(u"a.txt"_s), "edited\n");
        const QString before = must(m_repo, {u"rev-parse"_s, u"HEAD"_s});

        const auto [merge, error] = outcomeOf(Git::mergeFromOrigin(m_repo, u"main"_s));
        // Stopped and uncommitted are results and not errors. This check must come before merge is
        // dereferenced, since an error leaves it empty.
        QCOMPARE(error, std::nullopt);
        QCOMPARE(merge->result, result);
        QCOMPARE(merge->conflicts, conflicts);
        const bool inHead = arrived
            && run(m_repo, {u"merge-base"_s, u"--is-ancestor"_s, *arrived, u"HEAD"_s}).status == 0;
        // In the conflicts row a commit arrived but the merge stopped, so both sides are false; in
        // the "nothing" row they are false because nothing arrived.
        QCOMPARE(inHead, result == BaseMerge::Result::merged && arrived.has_value());
        // A stopped merge is left for someone to finish; one not tried changes nothing.
        const QString mergeHead = QDir(m_repo).absoluteFilePath(
            must(m_repo, {u"rev-parse"_s, u"--git-path"_s, u"MERGE_HEAD"_s}));
        // git keeps MERGE_HEAD only while a merge is unfinished.
        QCOMPARE(QFileInfo::exists(mergeHead), result == BaseMerge::Result::stopped);
        if (result == BaseMerge::Result::uncommitted) {
            QCOMPARE(must(m_repo, {u"rev-parse"_s, u"HEAD"_s}), before);
            QCOMPARE(read(path(u"a.txt"_s)), QByteArray("edited\n"));
        }
    }

    void mergeFromOriginRefusesAnOptionLikeBase()
    {
        const QString before = must(m_repo, {u"rev-parse"_s, u"HEAD"_s});
        // As an argument to git merge this would be an option, so it must be refused by name
        // before anything moves.
        const auto [merge, error] = outcomeOf(Git::mergeFromOrigin(m_repo, u"--abort"_s));
        QCOMPARE(error, std::optional(u"“--abort” is not a valid base branch name."_s));
        QCOMPARE(must(m_repo, {u"rev-parse"_s, u"HEAD"_s}), before);
    }
};

QM_TEST(SyncTest)
#include "sync.moc"
