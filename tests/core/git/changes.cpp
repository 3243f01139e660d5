#include "TestRegistry.h"

#include "GitFixture.h"
#include "core/git/Git.h"

#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace GitFixture;
using namespace Qt::StringLiterals;
using Status = FileChange::Status;

namespace QTest {
template <>
char* toString(const FileChange& c)
{
    return qstrdup(QStringLiteral("%1 %2 +%3 -%4")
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
    QString m_repo;

    QString path(const QString& name) const { return m_repo + u'/' + name; }

private slots:
    // One working tree with every kind of change, shared by the tests that only read it.
    void initTestCase()
    {
        configureHome();
        m_repo = makeRepo(m_root.path(), {{"mod.txt", "1\n2\n3\n4\n"},
                                          {"del.txt", "d1\nd2\n"},
                                          {"src/old/file.txt", "a\nb\nc\n"},
                                          {"bin.dat", QByteArray("\x00\x01\x02", 3)},
                                          {"é.txt", "x\n"},
                                          {".gitignore", "*.log\nignored/\n"}});
        must(m_repo, {"switch", "-qc", "work"});
        write(path("added.txt"), "n1\nn2\n");
        must(m_repo, {"rm", "-q", "del.txt"});
        must(m_repo, {"mv", "src/old", "src/new"});
        commitAll(m_repo, "branch work");

        // main moves on after the branch: none of it belongs to the branch's changes.
        must(m_repo, {"switch", "-q", "main"});
        write(path("main-only.txt"), "m\n");
        commitAll(m_repo, "main moves");
        must(m_repo, {"push", "-q", "origin", "main"});
        must(m_repo, {"switch", "-q", "work"});

        write(path("mod.txt"), "1\n3\n4\nfive\nsix\nseven\n");
        write(path("bin.dat"), QByteArray("\x00\x09\x02\x03", 4));
        write(path("é.txt"), "x\ny\n");
        write(path("u2.txt"), "a\nb\n");
        write(path("nolf.txt"), "a\nb");
        write(path("crlf.txt"), "a\r\nb\r\n");
        write(path("empty.txt"), "");
        write(path("ubin.dat"), QByteArray("\x00\x01", 2));
        write(path("latin1.txt"), "caf\xe9\n");
        write(path("ü-new.txt"), "ü\n");
        write(path("debug.log"), "ignored\n");
        write(path("ignored/inside.txt"), "ignored\n");
    }

    void changesOfEveryKind()
    {
        const QList<FileChange> expected = {
            {"added.txt", Status::added, 2, 0},
            {"bin.dat", Status::modified, 0, 0},
            {"crlf.txt", Status::untracked, 2, 0},
            {"del.txt", Status::deleted, 0, 2},
            {"empty.txt", Status::untracked, 0, 0},
            {"latin1.txt", Status::untracked, 0, 0},
            {"mod.txt", Status::modified, 3, 1},
            {"nolf.txt", Status::untracked, 2, 0},
            {"src/new/file.txt", Status::renamed, 0, 0},
            {"u2.txt", Status::untracked, 2, 0},
            {"ubin.dat", Status::untracked, 0, 0},
            {"é.txt", Status::modified, 1, 0},
            {"ü-new.txt", Status::untracked, 1, 0},
        };
        QCOMPARE(QCoro::waitFor(Git::changes(m_repo, "main")), expected);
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
        const QList<FileChange> expected = {{u"dangling"_s, Status::untracked, 1, 0},
                                            {u"zero"_s, Status::untracked, 1, 0}};
        QCOMPARE(QCoro::waitFor(Git::changes(repo, u"main"_s)), expected);
    }

    void noMergeBaseMeansNoChanges()
    {
        QCOMPARE(QCoro::waitFor(Git::changes(m_repo, "missing")), QList<FileChange>());
        QCOMPARE(QCoro::waitFor(Git::diff(m_repo, "missing", {"mod.txt", Status::modified, 3, 1})), QString());
    }

    void diffs_data()
    {
        QTest::addColumn<FileChange>("file");
        QTest::addColumn<QStringList>("expectedParts");
        QTest::newRow("untracked") << FileChange{"u2.txt", Status::untracked, 2, 0}
                                   << QStringList{"--- /dev/null", "+++ b/u2.txt", "+a\n+b\n"};
        // The new path alone as the filter: git shows the file as new.
        QTest::newRow("renamed") << FileChange{"src/new/file.txt", Status::renamed, 0, 0}
                                 << QStringList{"new file mode", "+++ b/src/new/file.txt", "+a\n+b\n+c\n"};
        QTest::newRow("non-ASCII") << FileChange{"é.txt", Status::modified, 1, 0}
                                   << QStringList{"diff --git a/é.txt b/é.txt", " x\n+y\n"};
        QTest::newRow("untracked non-ASCII") << FileChange{"ü-new.txt", Status::untracked, 1, 0}
                                             << QStringList{"+++ b/ü-new.txt", "+ü\n"};
        QTest::newRow("modified") << FileChange{"mod.txt", Status::modified, 3, 1}
                                  << QStringList{"-2\n", "+five\n+six\n+seven\n"};
    }

    void diffs()
    {
        QFETCH(FileChange, file);
        QFETCH(QStringList, expectedParts);
        const QString text = QCoro::waitFor(Git::diff(m_repo, "main", file));
        for (const QString& part : expectedParts)
            QVERIFY2(text.contains(part), qPrintable(text));
        QVERIFY(text.endsWith(u'\n'));
    }

    void diffsIgnoreTheUsersDisplaySettings()
    {
        // The inspector reads these diffs: colours, missing prefixes or an external
        // diff program in the user's configuration must not change their form.
        must(m_repo, {"config", "color.ui", "always"});
        must(m_repo, {"config", "diff.noprefix", "true"});
        must(m_repo, {"config", "diff.external", "false"});
        for (const FileChange& file : {FileChange{"mod.txt", Status::modified, 3, 1},
                                       FileChange{"u2.txt", Status::untracked, 2, 0}}) {
            const QString text = QCoro::waitFor(Git::diff(m_repo, "main", file));
            QVERIFY2(text.contains(QStringLiteral("+++ b/") + file.path), qPrintable(text));
            QVERIFY2(!text.contains(u'\x1b'), qPrintable(text));
        }
    }

    void renamedTarget_data()
    {
        QTest::addColumn<QString>("numstatPath");
        QTest::addColumn<QString>("target");
        QTest::newRow("no rename") << "a/b.txt" << "a/b.txt";
        QTest::newRow("inner folder") << "src/{old => new}/file.txt" << "src/new/file.txt";
        QTest::newRow("leading braces") << "{a => b}/c" << "b/c";
        QTest::newRow("new folder level") << "dir/{ => sub}/f" << "dir/sub/f";
        QTest::newRow("folder level removed") << "dir/{sub => }/f" << "dir/f";
        QTest::newRow("whole path") << "old.txt => new.txt" << "new.txt";
        QTest::newRow("empty braces") << "a/{} => b" << "a/ => b";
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
        QTest::newRow("last line without line feed") << QByteArray("a\nb") << qint64(2);
        QTest::newRow("CRLF") << QByteArray("a\r\nb\r\n") << qint64(2);
        QTest::newRow("blank lines") << QByteArray("\n\n") << qint64(2);
        QTest::newRow("NUL byte") << QByteArray("a\0b\n", 4) << qint64(0);
        QTest::newRow("invalid UTF-8") << QByteArray("caf\xe9\n") << qint64(0);
        QTest::newRow("cut multi-byte sequence") << QByteArray("ok\n\xc3") << qint64(0);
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
        for (Status s : {Status::added, Status::modified, Status::deleted, Status::renamed, Status::untracked})
            QCOMPARE(FileChange::statusFromText(FileChange::statusText(s)), std::optional<Status>(s));
        QCOMPARE(FileChange::statusText(Status::untracked), QStringLiteral("U"));
        QCOMPARE(FileChange::statusFromText("C"), std::nullopt);
        QCOMPARE(FileChange::statusFromText("MM"), std::nullopt);
        QCOMPARE(FileChange::statusFromText(""), std::nullopt);
    }
};

QM_TEST(ChangesTest)
#include "changes.moc"
