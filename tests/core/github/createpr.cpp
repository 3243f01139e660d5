/*
 * Follows GitHub::createPullRequest from uncommitted work to the address it returns, with git
 * doing real commits and pushes while gh only plays back a reply. init() gives each row a new
 * fake, a new temporary folder and a repository on a feature branch, in that order. A test then
 * compares the outcome, the single gh call and the state in which git left both repositories.
 */
#include "TestRegistry.h"

#include "FakeGh.h"
#include "GitFixture.h"
#include "Outcome.h"
#include "core/github/GitHub.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Two different addresses, so that a row can tell which of them was picked.
const QString kPR1 = u"https://github.com/acme/widgets/pull/1"_s;
const QString kPR2 = u"https://github.com/acme/widgets/pull/2"_s;
const QString kBranch = u"quillmere/feature"_s;

} // namespace

// Creating a pull request with real git (a repository whose origin is a bare one beside it)
// and the fake gh.
class CreatePullRequestTest : public QObject {
    Q_OBJECT
    std::unique_ptr<FakeGh> m_gh;
    // Storing a new folder in init() deletes the previous one along with the repositories in it.
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_repo;

    QString origin() const { return m_root->path() + u"/origin.git"_s; }
    // Newest first, as git log prints them, so first() is the latest commit.
    QStringList subjects() const
    {
        return GitFixture::must(m_repo, {u"log"_s, u"--format=%s"_s}).split(u'\n');
    }
    // The path is canonical to equal the folder gh reports even when the temporary folder is
    // reached through a link. Base and head must agree with what the tests pass in.
    QStringList ghCall() const
    {
        return {QDir(m_repo).canonicalPath(), u"pr"_s, u"create"_s, u"--fill"_s, u"--base"_s, u"main"_s,
                u"--head"_s, kBranch};
    }
    FakeGh& gh() { return *m_gh; }

private slots:
    void initTestCase() { GitFixture::configureHome(); }
    // This is the reset() of unique_ptr and destroys the fake; FakeGh::reset() would merely empty
    // it.
    void cleanup() { m_gh.reset(); }

    void init()
    {
        // git beside the fake: the work is committed and pushed before gh runs.
        m_gh = std::make_unique<FakeGh>();
        m_root = std::make_unique<QTemporaryDir>();
        m_repo = GitFixture::makeRepo(m_root->path());
        // The branch starts at the repository's first commit, which is why a row without changes
        // expects just "initial".
        GitFixture::must(m_repo, {u"switch"_s, u"-qc"_s, kBranch});
    }

    // An address in the output decides the result, whatever the exit status. It has to begin its
    // line: the indented one is not accepted, and the call becomes an error even though gh exited
    // with 0.
    void replies_data()
    {
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<QString>("out");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<std::optional<QString>>("address");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::newRow("address on stdout") << true << kPR1 + u"\n"_s << 0 << QByteArray() << std::optional(kPR1)
                                           << std::optional<QString>();
        // gh fails here because the pull request exists already, yet its address turns the failure
        // into a success.
        QTest::newRow("an existing one on stderr, exit 1")
            << false << QString() << 1
            << ("a pull request for branch \"quillmere/feature\" into branch \"main\" already exists:\n"
                + kPR2.toUtf8() + "\n")
            << std::optional(kPR2) << std::optional<QString>();
        // With one address on each stream, the one on standard error counts as the later.
        QTest::newRow("several, the last wins") << false << kPR1 + u"\n"_s << 0 << (kPR2 + u"\n"_s).toUtf8()
                                                << std::optional(kPR2) << std::optional<QString>();
        // gh's standard error exactly as printed, line break and all.
        QTest::newRow("only indented") << true << u"  "_s + kPR1 + u"\n"_s << 0
                                       << QByteArray("Warning: 1 uncommitted change\n") << std::optional<QString>()
                                       << std::optional(u"Warning: 1 uncommitted change\n"_s);
        // Standard output is not quoted in the error; with nothing on standard error the message
        // is built from the command.
        QTest::newRow("nothing, silent") << false << u"Creating pull request…\n"_s << 1 << QByteArray()
                                         << std::optional<QString>() << std::optional(u"gh pr create failed"_s);
    }
    void replies()
    {
        QFETCH(bool, dirty);
        QFETCH(QString, out);
        QFETCH(int, status);
        QFETCH(QByteArray, err);
        QFETCH(std::optional<QString>, address);
        QFETCH(std::optional<QString>, error);
        // The file is new and untracked, so the commit has to take in more than changes to known
        // files.
        if (dirty)
            GitFixture::write(m_repo + u"/new.txt"_s, "new\n");
        gh().reply(u"pr-create"_s, out.toUtf8(), status, err);

        const auto got = outcome(GitHub::createPullRequest(m_repo, u"main"_s, kBranch, u"Changes from here"_s));
        QCOMPARE(got.value, address);
        QCOMPARE(got.error, error);
        QCOMPARE(gh().callsWithFolder(), QList<QStringList>{ghCall()});
        // The work is committed and pushed with an upstream before gh runs, whatever gh says.
        QCOMPARE(subjects(), dirty ? (QStringList{u"Changes from here"_s, u"initial"_s}) : QStringList{u"initial"_s});
        // An empty porcelain status means that nothing is left over, untracked files included.
        QCOMPARE(GitFixture::must(m_repo, {u"status"_s, u"--porcelain"_s}), QString());
        QCOMPARE(GitFixture::must(m_repo, {u"rev-parse"_s, u"--abbrev-ref"_s, kBranch + u"@{upstream}"_s}),
                 u"origin/"_s + kBranch);
        // Equal commits on both sides show that the push reached the origin and not just that an
        // upstream was set.
        QCOMPARE(GitFixture::must(origin(), {u"rev-parse"_s, kBranch}), GitFixture::must(m_repo, {u"rev-parse"_s, u"HEAD"_s}));
    }

    // A failed push stops before gh; the commit made before it stays.
    void aFailedPushStopsBeforeGh()
    {
        GitFixture::write(m_repo + u"/new.txt"_s, "new\n");
        // The push fails for real, as there is no repository at this path. Its name is what the
        // error text is searched for below.
        GitFixture::must(m_repo, {u"remote"_s, u"set-url"_s, u"origin"_s, m_root->path() + u"/gone.git"_s});
        gh().reply(u"pr-create"_s, kPR1.toUtf8());
        const auto got = outcome(GitHub::createPullRequest(m_repo, u"main"_s, kBranch, u"Changes from here"_s));
        QVERIFY(got.error);
        QVERIFY2(got.error->contains(u"gone.git"_s), qPrintable(*got.error));
        QVERIFY(gh().callsWithFolder().isEmpty());
        QCOMPARE(subjects().first(), u"Changes from here"_s);
    }
};

QM_TEST(CreatePullRequestTest)
#include "createpr.moc"
