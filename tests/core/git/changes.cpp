/*
 * Checks the list of changes Git::changes gives for a working tree against a base branch, the text
 * Git::diff gives for one of them, and the helpers that interpret paths, contents and status
 * letters. Changes count from the point where the branch left its base, so commits on the branch
 * and uncommitted work appear in one list. initTestCase() builds one repository that most of the
 * slots share. The slot that alters its git configuration comes after the others that read from
 * it, because those settings stay.
 */
#include "TestRegistry.h"

#include "GitFixture.h"
#include "core/git/Git.h"

#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace GitFixture;
using namespace Qt::StringLiterals;
using Status = FileChange::Status;

namespace QTest {
// QCOMPARE calls this to print entries that differ. QTest releases the result with delete[], which
// is why it comes from qstrdup.
template <>
char* toString(const FileChange& c)
{
    return qstrdup(u"%1 %2 +%3 -%4"_s
                       .arg(FileChange::statusText(c.status), c.path)
                       .arg(c.additions)
                       .arg(c.deletions)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

class ChangesTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_root;
    // Set once by initTestCase(), which leaves the branch work checked out with uncommitted
    // changes on top.
    QString m_repo;

    QString path(const QString& name) const { return m_repo + u'/' + name; }

private slots:
    // One working tree with every kind of change, shared by the tests that only read it.
    void initTestCase()
    {
        configureHome();
        // The explicit length of bin.dat keeps its NUL bytes: taken as a C string, the content
        // would end before its first byte. Those NULs are what makes git treat the file as binary.
        m_repo = makeRepo(m_root.path(), {{u"mod.txt"_s, "1\n2\n3\n4\n"},
                                          {u"del.txt"_s, "d1\nd2\n"},
                                          {u"src/old/file.txt"_s, "a\nb\nc\n"},
                                          {u"bin.dat"_s, QByteArray("\x00\x01\x02", 3)},
                                          {u"é.txt"_s, "x\n"},
                                          {u".gitignore"_s, "*.log\nignored/\n"}});
        must(m_repo, {u"switch"_s, u"-qc"_s, u"work"_s});
        // An addition, a deletion and a folder rename are committed on the branch. They must be
        // listed although git status no longer mentions them.
        write(path(u"added.txt"_s), "n1\nn2\n");
        must(m_repo, {u"rm"_s, u"-q"_s, u"del.txt"_s});
        must(m_repo, {u"mv"_s, u"src/old"_s, u"src/new"_s});
        commitAll(m_repo, u"branch work"_s);

        // main moves on after the branch: none of it belongs to the branch's changes.
        must(m_repo, {u"switch"_s, u"-q"_s, u"main"_s});
        write(path(u"main-only.txt"_s), "m\n");
        commitAll(m_repo, u"main moves"_s);
        // The remote's main gets the commit too, so local and remote main agree on being ahead of
        // the fork point.
        must(m_repo, {u"push"_s, u"-q"_s, u"origin"_s, u"main"_s});
        must(m_repo, {u"switch"_s, u"-q"_s, u"work"_s});

        write(path(u"mod.txt"_s), "1\n3\n4\nfive\nsix\nseven\n");
        write(path(u"bin.dat"_s), QByteArray("\x00\x09\x02\x03", 4));
        write(path(u"é.txt"_s), "x\ny\n");
        // From here on the files are untracked, each with a different trait for the line count:
        // plain, no final line feed, CRLF, empty, a NUL byte, and bytes that are no UTF-8.
        write(path(u"u2.txt"_s), "a\nb\n");
        write(path(u"nolf.txt"_s), "a\nb");
        write(path(u"crlf.txt"_s), "a\r\nb\r\n");
        write(path(u"empty.txt"_s), "");
        write(path(u"ubin.dat"_s), QByteArray("\x00\x01", 2));
        write(path(u"latin1.txt"_s), "caf\xe9\n");
        write(path(u"ü-new.txt"_s), "ü\n");
        // Both paths match .gitignore and must be missing from the list.
        write(path(u"debug.log"_s), "ignored\n");
        write(path(u"ignored/inside.txt"_s), "ignored\n");
    }

    void changesOfEveryKind()
    {
        // The order counts as well: sorted by path, with é and ü after the ASCII names. Binary
        // files and the Latin-1 one keep their entry but count no lines, while nolf.txt counts 2
        // because its unfinished last line is a line too. The pure rename has neither additions
        // nor deletions.
        const QList<FileChange> expected = {
            {u"added.txt"_s, Status::added, 2, 0},
            {u"bin.dat"_s, Status::modified, 0, 0},
            {u"crlf.txt"_s, Status::untracked, 2, 0},
            {u"del.txt"_s, Status::deleted, 0, 2},
            {u"empty.txt"_s, Status::untracked, 0, 0},
            {u"latin1.txt"_s, Status::untracked, 0, 0},
            {u"mod.txt"_s, Status::modified, 3, 1},
            {u"nolf.txt"_s, Status::untracked, 2, 0},
            {u"src/new/file.txt"_s, Status::renamed, 0, 0},
            {u"u2.txt"_s, Status::untracked, 2, 0},
            {u"ubin.dat"_s, Status::untracked, 0, 0},
            {u"é.txt"_s, Status::modified, 1, 0},
            {u"ü-new.txt"_s, Status::untracked, 1, 0},
        };
        QCOMPARE(QCoro::waitFor(Git::changes(m_repo, u"main"_s)), expected);
    }

    void untrackedLinksAndSpecialFilesAreNeverOpened()
    {
        // A link counts its target's text, as git does, whatever it points at: /dev/zero
        // would never end. A FIFO would block; git leaves it out, and so must a reload.
        QTemporaryDir root;
        const QString repo = makeRepo(root.path());
        QVERIFY(QFile::link(u"/dev/zero"_s, repo + u"/zero"_s));
        QVERIFY(QFile::link(u"missing.txt"_s, repo + u"/dangling"_s));
        QCOMPARE(::mkfifo(QFile::encodeName(repo + u"/pipe"_s).constData(), 0600), 0);
        // The texts "missing.txt" and "/dev/zero" hold no line feed, so each link counts as one
        // line. The dangling link is listed although its target does not exist, and the pipe is
        // absent.
        const QList<FileChange> expected = {{u"dangling"_s, Status::untracked, 1, 0},
                                            {u"zero"_s, Status::untracked, 1, 0}};
        QCOMPARE(QCoro::waitFor(Git::changes(repo, u"main"_s)), expected);
    }

    void noMergeBaseMeansNoChanges()
    {
        // No branch is called missing, so there is nothing to compare with. Both calls must then
        // give an empty result; an exception would come out of waitFor and fail the test.
        QCOMPARE(QCoro::waitFor(Git::changes(m_repo, u"missing"_s)), QList<FileChange>());
        QCOMPARE(QCoro::waitFor(Git::diff(m_repo, u"missing"_s, {u"mod.txt"_s, Status::modified, 3, 1})), QString());
    }

    void diffs_data()
    {
        QTest::addColumn<FileChange>("file");
        // Each part must occur somewhere in the diff. They are not the whole text, and their order
        // is not checked.
        QTest::addColumn<QStringList>("expectedParts");
        QTest::newRow("untracked") << FileChange{u"u2.txt"_s, Status::untracked, 2, 0}
                                   << QStringList{u"--- /dev/null"_s, u"+++ b/u2.txt"_s, u"+a\n+b\n"_s};
        // The new path alone as the filter: git shows the file as new.
        QTest::newRow("renamed") << FileChange{u"src/new/file.txt"_s, Status::renamed, 0, 0}
                                 << QStringList{u"new file mode"_s, u"+++ b/src/new/file.txt"_s, u"+a\n+b\n+c\n"_s};
        // By default git writes such a name quoted, with octal escapes; the header must hold the
        // name itself. The space before x marks an unchanged context line.
        QTest::newRow("non-ASCII") << FileChange{u"é.txt"_s, Status::modified, 1, 0}
                                   << QStringList{u"diff --git a/é.txt b/é.txt"_s, u" x\n+y\n"_s};
        QTest::newRow("untracked non-ASCII") << FileChange{u"ü-new.txt"_s, Status::untracked, 1, 0}
                                             << QStringList{u"+++ b/ü-new.txt"_s, u"+ü\n"_s};
        QTest::newRow("modified") << FileChange{u"mod.txt"_s, Status::modified, 3, 1}
                                  << QStringList{u"-2\n"_s, u"+five\n+six\n+seven\n"_s};
    }

    void diffs()
    {
        QFETCH(FileChange, file);
        QFETCH(QStringList, expectedParts);
        const QString text = QCoro::waitFor(Git::diff(m_repo, u"main"_s, file));
        for (const QString& part : expectedParts)
            QVERIFY2(text.contains(part), qPrintable(text));
        // Output that was trimmed on its way would lose the final line feed and fail here.
        QVERIFY(text.endsWith(u'\n'));
    }

    void diffsIgnoreTheUsersDisplaySettings()
    {
        // The inspector reads these diffs: colours, missing prefixes or an external
        // diff program in the user's configuration must not change their form.
        must(m_repo, {u"config"_s, u"color.ui"_s, u"always"_s});
        // With this set, git alone would write "+++ mod.txt", without the b/ looked for below.
        must(m_repo, {u"config"_s, u"diff.noprefix"_s, u"true"_s});
        // The program false prints nothing and reports failure, so a diff handed to it would lack
        // the expected header.
        must(m_repo, {u"config"_s, u"diff.external"_s, u"false"_s});
        // One tracked and one untracked file, as an untracked one has no version in git to be
        // compared with.
        for (const FileChange& file : {FileChange{u"mod.txt"_s, Status::modified, 3, 1},
                                       FileChange{u"u2.txt"_s, Status::untracked, 2, 0}}) {
            const QString text = QCoro::waitFor(Git::diff(m_repo, u"main"_s, file));
            QVERIFY2(text.contains(u"+++ b/"_s + file.path), qPrintable(text));
            // The escape character starts a terminal colour sequence.
            QVERIFY2(!text.contains(u'\x1b'), qPrintable(text));
        }
    }

    void renamedTarget_data()
    {
        // The path as git diff --numstat prints it, where a rename is shortened to the part that
        // differs, in braces.
        QTest::addColumn<QString>("numstatPath");
        QTest::addColumn<QString>("target");
        QTest::newRow("no rename") << "a/b.txt" << "a/b.txt";
        QTest::newRow("inner folder") << "src/{old => new}/file.txt" << "src/new/file.txt";
        QTest::newRow("leading braces") << "{a => b}/c" << "b/c";
        QTest::newRow("new folder level") << "dir/{ => sub}/f" << "dir/sub/f";
        // With the braces replaced by nothing, "dir/" and "/f" would join to "dir//f"; the doubled
        // slash must become one.
        QTest::newRow("folder level removed") << "dir/{sub => }/f" << "dir/f";
        QTest::newRow("whole path") << "old.txt => new.txt" << "new.txt";
        // The pair of braces is replaced by its empty content, and the arrow outside it stays as
        // part of the path: "a/" and " => b" make "a/ => b".
        QTest::newRow("empty braces") << "a/{} => b" << "a/ => b";
        // A closing brace ahead of the opening one makes no pair, so the whole-path form applies
        // and everything after the arrow is the target.
        QTest::newRow("closing brace first") << "a} => {b" << "{b";
    }

    void renamedTarget()
    {
        QFETCH(QString, numstatPath);
        QFETCH(QString, target);
        QCOMPARE(Git::renamedTarget(numstatPath), target);
    }

    void countLines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("lines");
        QTest::newRow("empty") << QByteArray() << qint64(0);
        QTest::newRow("one line without line feed") << QByteArray("a") << qint64(1);
        QTest::newRow("one line") << QByteArray("a\n") << qint64(1);
        QTest::newRow("two lines") << QByteArray("a\nb\n") << qint64(2);
        // One line feed, and text after it: the rest counts as a second line. "a\nb\n" also gives
        // 2, as nothing follows its last line feed.
        QTest::newRow("last line without line feed") << QByteArray("a\nb") << qint64(2);
        QTest::newRow("CRLF") << QByteArray("a\r\nb\r\n") << qint64(2);
        QTest::newRow("blank lines") << QByteArray("\n\n") << qint64(2);
        // Content that is not text counts 0 even where it holds a line feed. The length 4 keeps
        // the bytes after the NUL.
        QTest::newRow("NUL byte") << QByteArray("a\0b\n", 4) << qint64(0);
        QTest::newRow("invalid UTF-8") << QByteArray("caf\xe9\n") << qint64(0);
        // The byte c3 opens a two-byte sequence that never completes. That spoils the whole
        // content, including the valid line before it.
        QTest::newRow("cut multi-byte sequence") << QByteArray("ok\n\xc3") << qint64(0);
        // é and a line feed, then a four-byte character without one: two lines.
        QTest::newRow("multi-byte") << QByteArray("\xc3\xa9\n\xf0\x9f\x98\x80") << qint64(2);
    }

    void countLines()
    {
        QFETCH(QByteArray, content);
        QFETCH(qint64, lines);
        QCOMPARE(Git::countLines(content), lines);
    }

    void statusText()
    {
        // Each status must survive the way to its letter and back.
        for (Status s : {Status::added, Status::modified, Status::deleted, Status::renamed, Status::untracked})
            QCOMPARE(FileChange::statusFromText(FileChange::statusText(s)), std::optional<Status>(s));
        QCOMPARE(FileChange::statusText(Status::untracked), u"U"_s);
        // A letter that stands for no Status, or two letters at once, gives nullopt and not some
        // default status.
        QCOMPARE(FileChange::statusFromText(u"C"_s), std::nullopt);
        QCOMPARE(FileChange::statusFromText(u"MM"_s), std::nullopt);
        QCOMPARE(FileChange::statusFromText(u""_s), std::nullopt);
    }
};

QM_TEST(ChangesTest)
#include "changes.moc"
