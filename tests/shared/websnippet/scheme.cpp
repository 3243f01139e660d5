/*
 * Builds a small file tree, points the snippet and library folders at it, and compares the file
 * each address resolves to with an expected path, or with an empty string for a refusal. The tree
 * is made once in initTestCase and shared, so a test that moves a folder override puts it back for
 * those after it. The last two tests drop the snippet override to see which folder the program
 * picks by itself under the runtime directory.
 */
#include "TestRegistry.h"

#include "TestIsolation.h"
#include "shared/websnippet/SnippetFolder.h"
#include "shared/websnippet/SnippetFileMap.h"
#include "shared/websnippet/WebLibs.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

// Which addresses of our scheme map to which files: the two folders and nothing else.
class SchemeTest : public QObject {
    Q_OBJECT

    QString m_root;

    // A failed QVERIFY returns from this helper alone: the test is marked failed, but the caller
    // goes on with its next line.
    static void write(const QString& path)
    {
        // QFile creates the file itself but no missing parent folders.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

private slots:
    void initTestCase()
    {
        m_root = TestIsolation::root() + u"/scheme"_s;
        write(m_root + u"/snippets/PAGE.html"_s);
        write(m_root + u"/libs/katex/katex.min.js"_s);
        write(m_root + u"/libs/katex/fonts/KaTeX_Main-Regular.woff2"_s);
        // Bait outside both served folders: secret.txt sits beside them, and libsX shares its
        // first letters with libs.
        write(m_root + u"/secret.txt"_s);
        write(m_root + u"/libsX/near.txt"_s);
        // The first argument is the target, the second the new link. So snippets/up leads back to
        // the root, and snippets/up/secret.txt does exist on disk.
        QVERIFY(QFile::link(m_root + u"/secret.txt"_s, m_root + u"/libs/link.txt"_s));
        QVERIFY(QFile::link(m_root, m_root + u"/snippets/up"_s));
        SnippetFolder::setPathForTesting(m_root + u"/snippets"_s);
        WebLibs::setFolderForTesting(m_root + u"/libs"_s);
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
        // Until %2F is decoded this looks like one harmless segment; decoded, it is the same climb
        // as in the row above.
        QTest::newRow("encoded slash") << "quillmere-web://app/weblibs/..%2Fsecret.txt" << "";
        QTest::newRow("encoded dots") << "quillmere-web://app/snippets/%2e%2e/secret.txt" << "";
        // The file exists inside the folder, as the library row shows, yet the address is refused
        // for its dot segment. The next row does the same with an empty segment.
        QTest::newRow("dot") << "quillmere-web://app/weblibs/./katex/katex.min.js" << "";
        QTest::newRow("empty segment") << "quillmere-web://app/weblibs//katex/katex.min.js" << "";
        QTest::newRow("link out of the folder") << "quillmere-web://app/weblibs/link.txt" << "";
        QTest::newRow("folder link") << "quillmere-web://app/snippets/up/secret.txt" << "";
        QTest::newRow("a folder") << "quillmere-web://app/weblibs/katex" << "";
        QTest::newRow("folder itself") << "quillmere-web://app/weblibs/" << "";
        QTest::newRow("missing") << "quillmere-web://app/weblibs/nothing.js" << "";
        // Cutting off the bare prefix weblibs would leave X/near.txt, which glued to the libs
        // folder names the existing file libsX/near.txt. The name has to match as a whole segment.
        QTest::newRow("neighbour with same prefix") << "quillmere-web://app/weblibsX/near.txt" << "";
        QTest::newRow("other root") << "quillmere-web://app/secret.txt" << "";
        QTest::newRow("other host") << "quillmere-web://other/snippets/PAGE.html" << "";
        QTest::newRow("file scheme") << u"file://"_s + u"/etc/hostname"_s << "";
    }

    void resolve()
    {
        QFETCH(QString, url);
        QFETCH(QString, file);
        // The canonical path has its links resolved, so the comparison also holds when the test
        // root is itself reached through a link.
        const QString expected = file.isEmpty() ? QString() : QFileInfo(m_root + u'/' + file).canonicalFilePath();
        QCOMPARE(SnippetFileMap::resolve(QUrl(url)), expected);
    }

    void nothingServedWhenAFolderIsMissing()
    {
        // The address is the one the library row resolves, so an empty result here comes from the
        // missing folder.
        WebLibs::setFolderForTesting(m_root + u"/absent"_s);
        QCOMPARE(SnippetFileMap::resolve(QUrl(u"quillmere-web://app/weblibs/katex/katex.min.js"_s)),
                 QString());
        WebLibs::setFolderForTesting(m_root + u"/libs"_s);
    }

    void snippetFolderIsPrivate()
    {
        SnippetFolder::setPathForTesting(std::nullopt);
        const QString folder = SnippetFolder::path();
        QVERIFY2(folder.startsWith(TestIsolation::root() + u"/runtime/"_s), qPrintable(folder));
        QVERIFY(SnippetFolder::ensure());
        // The mask 0x0077 covers the read, write and execute bits of group and others. ReadGroup
        // (0x0040), for instance, would leave a non-zero result.
        QCOMPARE(QFile::permissions(folder) & 0x0077, QFile::Permissions());
        SnippetFolder::setPathForTesting(m_root + u"/snippets"_s);
    }

    // A runtime folder that another hand could reach (here a link to a folder elsewhere)
    // holds no pages, and the scheme serves nothing from it.
    void noSnippetFolderWithoutAPrivateRuntimeFolder()
    {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const QString elsewhere = m_root + u"/elsewhere"_s;
        const QString fakeRuntime = m_root + u"/fake-runtime"_s;
        QVERIFY(QDir().mkpath(elsewhere + u"/snippets"_s));
        QVERIFY(QDir().mkpath(fakeRuntime));
        QVERIFY(QFile::link(elsewhere, fakeRuntime + u"/quillmere"_s));
        // The page really exists behind the link, so a refusal cannot be put down to a missing
        // file.
        write(elsewhere + u"/snippets/PAGE.html"_s);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(fakeRuntime));
        SnippetFolder::setPathForTesting(std::nullopt);

        // The results are gathered first and compared after the environment is restored: a failed
        // QCOMPARE returns at once and would leave the fake runtime directory in place.
        const QString folder = SnippetFolder::path();
        const bool made = SnippetFolder::ensure();
        const QString served = SnippetFileMap::resolve(QUrl(u"quillmere-web://app/snippets/PAGE.html"_s));
        qputenv("XDG_RUNTIME_DIR", runtime);
        SnippetFolder::setPathForTesting(m_root + u"/snippets"_s);

        QCOMPARE(folder, QString());
        QVERIFY(!made);
        QCOMPARE(served, QString());
    }
};

QM_TEST(SchemeTest)
#include "scheme.moc"
