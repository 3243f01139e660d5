/*
 * Checks which symbol name a path maps to, one table row per case. The paths are bare strings for
 * which the test creates no files. Rows cover letter case, unknown extensions and the places where
 * a dot does not begin an extension.
 */
#include "TestRegistry.h"

#include "shared/components/FileIcon.h"

#include <QTest>

using namespace Qt::StringLiterals;

class FileIconTest : public QObject {
    Q_OBJECT
private slots:
    void symbolByExtension_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("symbol");
        const QString code = u"chevron.left.forwardslash.chevron.right"_s;
        QTest::newRow("upper-case code") << "src/App.TSX" << code;
        QTest::newRow("Main.PY") << "Main.PY" << code;
        QTest::newRow("header") << "/abs/path/x.h" << code;
        QTest::newRow("markdown") << "notes.MD" << "doc.richtext";
        // Only "gz" is looked up, and it has no symbol of its own, so the generic one is expected.
        QTest::newRow("last extension only") << "archive.tar.gz" << "doc";
        QTest::newRow("unknown") << "Package.resolved" << "doc";
        QTest::newRow("lock file") << "yarn.lock" << "lock";
        QTest::newRow("no extension") << "README" << "doc";
        QTest::newRow("Makefile") << "Makefile" << "doc";
        QTest::newRow("yaml") << "ci/deploy.yml" << "curlybraces";
        QTest::newRow("image") << "icon.HEIC" << "photo";
        QTest::newRow("style") << "a.scss" << "paintbrush";
        QTest::newRow("page") << "index.htm" << "globe";
        QTest::newRow("sql") << "db/schema.sql" << "cylinder";
        QTest::newRow("shell") << "setup.zsh" << "terminal";
        // The extension is taken from the last component only.
        QTest::newRow("dotted folder") << "v1.2/README" << "doc";
        // The trailing slash is ignored: the last component is still "lib.rs", which gives the
        // code symbol.
        QTest::newRow("trailing slash") << "src/lib.rs/" << code;
        QTest::newRow("dot-file has no extension") << ".bash" << "doc";
        // A leading dot begins the name, not an extension: "setup.zsh" gives "terminal", but this
        // gives "doc".
        QTest::newRow("dot-file in a folder") << "home/.zsh" << "doc";
        // The second dot does begin an extension, so "json" decides.
        QTest::newRow("dot-file with an extension") << ".config.json" << "curlybraces";
        QTest::newRow("trailing dot") << "name." << "doc";
        QTest::newRow("empty") << "" << "doc";
    }
    void symbolByExtension()
    {
        QFETCH(QString, path);
        QFETCH(QString, symbol);
        QCOMPARE(FileIcon::symbol(path), symbol);
    }
};

QM_TEST(FileIconTest)
#include "fileicon.moc"
