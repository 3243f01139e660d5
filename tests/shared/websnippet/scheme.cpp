#include "TestRegistry.h"

#include "platform/TestIsolation.h"
#include "shared/websnippet/SnippetFolder.h"
#include "shared/websnippet/SnippetSchemeHandler.h"
#include "shared/websnippet/WebLibs.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Which addresses of our scheme map to which files: the two folders and nothing else.
class SchemeTest : public QObject {
    Q_OBJECT

    QString m_root;

    static void write(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

private slots:
    void initTestCase()
    {
        m_root = TestIsolation::root() + QStringLiteral("/scheme");
        write(m_root + QStringLiteral("/snippets/PAGE.html"));
        write(m_root + QStringLiteral("/libs/katex/katex.min.js"));
        write(m_root + QStringLiteral("/libs/katex/fonts/KaTeX_Main-Regular.woff2"));
        write(m_root + QStringLiteral("/secret.txt"));
        write(m_root + QStringLiteral("/libsX/near.txt"));
        QVERIFY(QFile::link(m_root + QStringLiteral("/secret.txt"), m_root + QStringLiteral("/libs/link.txt")));
        QVERIFY(QFile::link(m_root, m_root + QStringLiteral("/snippets/up")));
        SnippetFolder::setPathForTesting(m_root + QStringLiteral("/snippets"));
        WebLibs::setFolderForTesting(m_root + QStringLiteral("/libs"));
    }

    void cleanupTestCase()
    {
        SnippetFolder::setPathForTesting(std::nullopt);
        WebLibs::setFolderForTesting(std::nullopt);
    }

    void resolve_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("file"); // relative to the root; empty: refused
        QTest::newRow("page") << "quillmere-web://app/snippets/PAGE.html" << "snippets/PAGE.html";
        QTest::newRow("library") << "quillmere-web://app/weblibs/katex/katex.min.js" << "libs/katex/katex.min.js";
        QTest::newRow("font") << "quillmere-web://app/weblibs/katex/fonts/KaTeX_Main-Regular.woff2"
                              << "libs/katex/fonts/KaTeX_Main-Regular.woff2";
        QTest::newRow("query ignored") << "quillmere-web://app/snippets/PAGE.html?x=1#y" << "snippets/PAGE.html";
        QTest::newRow("dot dot") << "quillmere-web://app/weblibs/../secret.txt" << "";
        QTest::newRow("encoded slash") << "quillmere-web://app/weblibs/..%2Fsecret.txt" << "";
        QTest::newRow("encoded dots") << "quillmere-web://app/snippets/%2e%2e/secret.txt" << "";
        QTest::newRow("dot") << "quillmere-web://app/weblibs/./katex/katex.min.js" << "";
        QTest::newRow("empty segment") << "quillmere-web://app/weblibs//katex/katex.min.js" << "";
        QTest::newRow("link out of the folder") << "quillmere-web://app/weblibs/link.txt" << "";
        QTest::newRow("folder link") << "quillmere-web://app/snippets/up/secret.txt" << "";
        QTest::newRow("a folder") << "quillmere-web://app/weblibs/katex" << "";
        QTest::newRow("folder itself") << "quillmere-web://app/weblibs/" << "";
        QTest::newRow("missing") << "quillmere-web://app/weblibs/nothing.js" << "";
        QTest::newRow("neighbour with same prefix") << "quillmere-web://app/weblibsX/near.txt" << "";
        QTest::newRow("other root") << "quillmere-web://app/secret.txt" << "";
        QTest::newRow("other host") << "quillmere-web://other/snippets/PAGE.html" << "";
        QTest::newRow("file scheme") << QString(QStringLiteral("file://") + "/etc/hostname") << "";
    }

    void resolve()
    {
        QFETCH(QString, url);
        QFETCH(QString, file);
        const QString expected = file.isEmpty() ? QString() : QFileInfo(m_root + '/' + file).canonicalFilePath();
        QCOMPARE(SnippetSchemeHandler::resolve(QUrl(url)), expected);
    }

    void nothingServedWhenAFolderIsMissing()
    {
        WebLibs::setFolderForTesting(m_root + QStringLiteral("/absent"));
        QCOMPARE(SnippetSchemeHandler::resolve(QUrl(QStringLiteral("quillmere-web://app/weblibs/katex/katex.min.js"))),
                 QString());
        WebLibs::setFolderForTesting(m_root + QStringLiteral("/libs"));
    }

    void snippetFolderIsPrivate()
    {
        SnippetFolder::setPathForTesting(std::nullopt);
        const QString folder = SnippetFolder::path();
        QVERIFY2(folder.startsWith(TestIsolation::root() + QStringLiteral("/runtime/")), qPrintable(folder));
        QVERIFY(SnippetFolder::ensure());
        QCOMPARE(QFile::permissions(folder) & 0x0077, QFile::Permissions());
        SnippetFolder::setPathForTesting(m_root + QStringLiteral("/snippets"));
    }
};

QM_TEST(SchemeTest)
#include "scheme.moc"
