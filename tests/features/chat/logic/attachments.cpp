/*
 * Checks how dropped files, folders and pasted images become paths relative to the worktree, and
 * how those paths are added to a draft. Anything already inside the worktree is referenced where
 * it lies; the rest is copied into .context/attachments under a free name, and a refused import
 * gives an empty optional. Each test, and each row of a data table, starts with a new temporary
 * root holding an empty worktree named "orion", so files placed beside it count as outside. The
 * helpers write, read and list real files, because links, pipes and hidden entries matter here.
 */
#include "TestRegistry.h"

#include "features/chat/Attachments.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Creates missing parent folders first. A failure aborts the run, since a QVERIFY in a helper
// would return from the helper alone and let the test go on.
void write(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A file that cannot be opened reads as empty, so compare the result with non-empty content to
// prove that the file exists.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden and System are needed to list dot files, dangling links and pipes, which a plain listing
// leaves out. A missing folder gives an empty list too, so an empty result means that nothing was
// left behind, whether or not the folder was made.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class AttachmentsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_root;
    Workspace m_workspace;

    QString root() const { return m_root->path(); }
    QString attachments() const { return m_workspace.path + u"/.context/attachments"_s; }
    std::optional<QString> import(const QString& path) const
    {
        return Attachments::importFile(QUrl::fromLocalFile(path), m_workspace);
    }

private slots:
    void init()
    {
        // Replacing the pointer destroys the previous QTemporaryDir, which deletes its folder and
        // all that the last test put there.
        m_root = std::make_unique<QTemporaryDir>();
        m_workspace = Workspace{};
        m_workspace.path = root() + u"/orion"_s;
        QDir().mkpath(m_workspace.path);
    }

    void fileInsideTheWorktreeIsReferencedInPlace()
    {
        write(m_workspace.path + u"/src/app.ts"_s, "x");
        QCOMPARE(import(m_workspace.path + u"/src/app.ts"_s), u"src/app.ts"_s);
        // A reference in place must not even create the attachments folder.
        QVERIFY(!QFileInfo::exists(m_workspace.path + u"/.context"_s));
        // Attachments copied earlier are inside the worktree too.
        write(attachments() + u"/old.txt"_s, "x");
        QCOMPARE(import(attachments() + u"/old.txt"_s), u".context/attachments/old.txt"_s);
    }

    void outsideFilesAreCopiedUnderFreeNames()
    {
        write(root() + u"/tmp/report.pdf"_s, "pdf");
        QCOMPARE(import(root() + u"/tmp/report.pdf"_s), u".context/attachments/report.pdf"_s);
        // The first import took report.pdf, so the same source gets a second copy instead of
        // overwriting or reusing it.
        QCOMPARE(import(root() + u"/tmp/report.pdf"_s), u".context/attachments/report-2.pdf"_s);
        QCOMPARE(read(attachments() + u"/report-2.pdf"_s), QByteArray("pdf"));

        write(root() + u"/tmp/My File.txt"_s, "m");
        QCOMPARE(import(root() + u"/tmp/My File.txt"_s), u".context/attachments/My File.txt"_s);

        // A sibling whose name only begins like the worktree's is outside it.
        write(root() + u"/orion-2/notes.md"_s, "n");
        // The path ".../orion-2/notes.md" starts with the text ".../orion", so a bare prefix test
        // would take it for a file inside. The comparison has to stop at a path separator.
        QCOMPARE(import(root() + u"/orion-2/notes.md"_s), u".context/attachments/notes.md"_s);
        QCOMPARE(read(attachments() + u"/notes.md"_s), QByteArray("n"));
    }

    void freeNames_data()
    {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("free");
        QTest::newRow("free") << QStringList{} << u"notes.txt"_s << u"notes.txt"_s;
        // Numbering starts at 2 and goes up until a name is free: notes.txt and notes-2.txt are
        // taken, which leaves notes-3.txt.
        QTest::newRow("second and third") << QStringList{u"notes.txt"_s, u"notes-2.txt"_s} << u"notes.txt"_s
                                          << u"notes-3.txt"_s;
        QTest::newRow("no extension") << QStringList{u"Makefile"_s} << u"Makefile"_s << u"Makefile-2"_s;
        // The number goes before the last dot only, so "backup.tar.gz" splits into "backup.tar"
        // and ".gz".
        QTest::newRow("last extension only") << QStringList{u"backup.tar.gz"_s} << u"backup.tar.gz"_s
                                             << u"backup.tar-2.gz"_s;
        // A leading dot does not start an extension; otherwise the result would be "-2.bashrc".
        QTest::newRow("dot file") << QStringList{u".bashrc"_s} << u".bashrc"_s << u".bashrc-2"_s;
        QTest::newRow("taken by a folder") << QStringList{u"data/"_s} << u"data"_s << u"data-2"_s;
    }

    void freeNames()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, name);
        QFETCH(QString, free);
        const QString folder = Attachments::folder(m_workspace);
        for (const QString& t : taken) {
            // A trailing slash in the table marks a name to be taken by a folder instead of a
            // file.
            if (t.endsWith(u'/'))
                QDir().mkpath(folder + u'/' + t);
            else
                write(folder + u'/' + t, "");
        }
        QCOMPARE(Attachments::uniqueURL(folder, name), folder + u'/' + free);
    }

    void danglingLinkTakesItsName()
    {
        const QString folder = Attachments::folder(m_workspace);
        // Nothing above creates the attachments folder, so making a link in it relies on
        // Attachments::folder() having done so.
        QVERIFY(QFile::link(root() + u"/nowhere"_s, folder + u"/notes.txt"_s));
        // QFileInfo::exists follows links and reports false for a dangling one, so a check by that
        // alone would hand out notes.txt although the name is taken.
        QCOMPARE(Attachments::uniqueURL(folder, u"notes.txt"_s), folder + u"/notes-2.txt"_s);

        // A dangling link dropped from outside is copied as the link it is.
        QVERIFY(QFile::link(root() + u"/gone"_s, root() + u"/dangling"_s));
        QCOMPARE(import(root() + u"/dangling"_s), u".context/attachments/dangling"_s);
        QCOMPARE(QFileInfo(attachments() + u"/dangling"_s).symLinkTarget(), root() + u"/gone"_s);
    }

    // A folder is copied with its contents; links inside stay links and are never followed.
    void folderWithLinksIsCopied()
    {
        const QString source = root() + u"/elsewhere/kit"_s;
        write(source + u"/a.txt"_s, "a");
        write(source + u"/sub/b.txt"_s, "b");
        write(source + u"/.hidden"_s, "h");
        QVERIFY(QFile::link(u"a.txt"_s, source + u"/to-a"_s));
        // This link leads to a folder that holds both the source and the worktree; following it
        // would make the copy descend into itself.
        QVERIFY(QFile::link(root(), source + u"/to-root"_s));

        QCOMPARE(import(source), u".context/attachments/kit"_s);
        const QString copy = attachments() + u"/kit"_s;
        QCOMPARE(entries(copy), (QStringList{u".hidden"_s, u"a.txt"_s, u"sub"_s, u"to-a"_s, u"to-root"_s}));
        QCOMPARE(read(copy + u"/sub/b.txt"_s), QByteArray("b"));
        QVERIFY(QFileInfo(copy + u"/to-a"_s).isSymLink());
        // The link was written as the relative "a.txt", so in the copy it resolves to the copy's
        // own file and not back to the source.
        QCOMPARE(QFile::symLinkTarget(copy + u"/to-a"_s), copy + u"/a.txt"_s);
        QVERIFY(QFileInfo(copy + u"/to-root"_s).isSymLink());

        // A folder dropped by a directory URL (with its trailing slash) is the same folder.
        QCOMPARE(Attachments::importFile(QUrl::fromLocalFile(source + u'/'), m_workspace),
                 u".context/attachments/kit-2"_s);
    }

    // Copying the worktree, or a folder that holds it, would copy a folder into itself.
    void worktreeAndItsAncestorsAreSkipped_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("worktree") << u"orion"_s;
        QTest::newRow("worktree as a folder URL") << u"orion/"_s;
        QTest::newRow("parent") << QString();
        // With ".." the path climbs out of the temporary root, two levels above the worktree.
        QTest::newRow("grandparent") << u".."_s;
        // The text of this path differs from the worktree's, so it is recognised only once the
        // link in the middle is resolved.
        QTest::newRow("worktree through a link") << u"alias/orion"_s;
    }

    void worktreeAndItsAncestorsAreSkipped()
    {
        QFETCH(QString, relative);
        QVERIFY(QFile::link(root(), root() + u"/alias"_s));
        write(m_workspace.path + u"/file.txt"_s, "x");
        QCOMPARE(import(root() + u'/' + relative), std::optional<QString>());
        // Skipping has to come before any copying, so no partial folder may remain.
        QCOMPARE(entries(attachments()), QStringList{});
    }

    // A link to a folder that holds the worktree is copied as the link, which holds nothing.
    void linkToAnAncestorIsCopiedAsALink()
    {
        QVERIFY(QFile::link(root(), root() + u"/alias"_s));
        // The trailing slash would make the system look through the link to the folder behind it,
        // so it has to be dropped before asking whether the path is a link.
        QCOMPARE(import(root() + u"/alias/"_s), u".context/attachments/alias"_s);
        QCOMPARE(QFileInfo(attachments() + u"/alias"_s).symLinkTarget(), root());
    }

    void failuresGiveNoReference()
    {
        QCOMPARE(import(root() + u"/missing.txt"_s), std::optional<QString>());
        // Opening a pipe for reading blocks until a writer appears, so it has to be refused by its
        // type before it is opened.
        QVERIFY(::mkfifo(QFile::encodeName(root() + u"/pipe"_s).constData(), 0600) == 0);
        QCOMPARE(import(root() + u"/pipe"_s), std::optional<QString>());
        QCOMPARE(entries(attachments()), QStringList{});

        write(root() + u"/report.pdf"_s, "pdf");
        // The URL's path names a file that does exist on disk, so the refusal must come from the
        // scheme not being a local file's.
        QCOMPARE(Attachments::importFile(QUrl(u"https://example.com"_s + root() + u"/report.pdf"_s), m_workspace),
                 std::optional<QString>());
        QCOMPARE(entries(attachments()), QStringList{});
    }

    void pastedImagesInOneSecond()
    {
        QImage image(4, 3, QImage::Format_ARGB32);
        image.fill(Qt::red);
        // Two saves in the same second; a tick of the clock between them is retried.
        for (int attempt = 0;; ++attempt) {
            QVERIFY(attempt < 5);
            // Images from an abandoned attempt could hold the names expected in this one, so each
            // attempt starts with no attachments.
            QDir(attachments()).removeRecursively();
            const qint64 before = QDateTime::currentSecsSinceEpoch();
            const std::optional<QString> first = Attachments::saveImage(image, m_workspace);
            const std::optional<QString> second = Attachments::saveImage(image, m_workspace);
            // If the second is the same before and after, both saves fell within it. For a second
            // numbered 1000 the names are pasted-1000.png and pasted-1000-2.png.
            if (QDateTime::currentSecsSinceEpoch() != before)
                continue;
            const QString stem = u".context/attachments/pasted-"_s + QString::number(before);
            QCOMPARE(first, stem + u".png"_s);
            QCOMPARE(second, stem + u"-2.png"_s);
            break;
        }
        // Either of the two files will do, as both were saved from the same image.
        const QImage saved(attachments() + u'/' + entries(attachments()).constFirst());
        QCOMPARE(saved.size(), QSize(4, 3));
        QCOMPARE(saved.pixelColor(0, 0), QColor(Qt::red));

        QCOMPARE(Attachments::saveImage(QImage(), m_workspace), std::optional<QString>());
    }

    void references_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("result");
        QTest::newRow("empty draft") << QString() << QStringList{u"src/app.ts"_s} << u"@src/app.ts "_s;
        QTest::newRow("after a word") << u"look at"_s << QStringList{u"a"_s} << u"look at @a "_s;
        QTest::newRow("after a space") << u"look at "_s << QStringList{u"a"_s} << u"look at @a "_s;
        QTest::newRow("after a line feed") << u"look at\n"_s << QStringList{u"a"_s} << u"look at\n@a "_s;
        // A tab does not count as a separator here: a space is still added after it, unlike after
        // a space or a line feed.
        QTest::newRow("after a tab") << u"look\t"_s << QStringList{u"a"_s} << u"look\t @a "_s;
        QTest::newRow("several in order") << QString() << QStringList{u"a.txt"_s, u"b.txt"_s, u"c.txt"_s}
                                          << u"@a.txt @b.txt @c.txt "_s;
        // The path goes in as it is, with neither quotes nor escapes around its space.
        QTest::newRow("spaces unquoted") << QString() << QStringList{u".context/attachments/My File.txt"_s}
                                         << u"@.context/attachments/My File.txt "_s;
        QTest::newRow("nothing to add") << u"look"_s << QStringList{} << u"look"_s;
    }

    void references()
    {
        QFETCH(QString, draft);
        QFETCH(QStringList, paths);
        QFETCH(QString, result);
        QCOMPARE(Attachments::appendingReferences(draft, paths), result);
    }
};

QM_TEST(AttachmentsTest)
#include "attachments.moc"
