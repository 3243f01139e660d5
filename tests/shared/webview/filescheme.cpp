/*
 * Registers a file with the scheme, swaps the path in the address it gets back, and compares the
 * bytes read with the expected ones or with the word refused. Every row builds its own temporary
 * tree, and ends by releasing the address and asking for it again.
 */
#include "TestRegistry.h"

#include "shared/webview/FileScheme.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// What the scheme serves for `url`, or "refused".
QByteArray served(const QUrl& url)
{
    const ServedFile file = FileScheme::open(url);
    if (file.fd < 0)
        return "refused";
    QFile body;
    // With AutoCloseHandle the QFile takes over the descriptor and closes it when destroyed. If
    // opening fails it is still ours to close, and the separate word keeps that from passing as a
    // refusal.
    if (!body.open(file.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(file.fd);
        return "unreadable";
    }
    return body.readAll();
}

} // namespace

// A previewed file's address serves its folder and below, opened there, and nothing else.
class FileSchemeTest : public QObject {
    Q_OBJECT
private slots:
    void anAddressServesItsFolderOnly_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("the page") << u"/index.html"_s << QByteArray("<p>page");
        QTest::newRow("below it") << u"/img/x%20y.txt"_s << QByteArray("below");
        QTest::newRow("encoded dot segments") << u"/..%2Fsecret.txt"_s << QByteArray("refused");
        QTest::newRow("a link out") << u"/leak.txt"_s << QByteArray("refused");
        QTest::newRow("the folder itself") << u"/"_s << QByteArray("refused");
    }

    void anAddressServesItsFolderOnly()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        write(dir.filePath(u"secret.txt"_s), "secret");
        write(dir.filePath(u"site/index.html"_s), "<p>page");
        write(dir.filePath(u"site/img/x y.txt"_s), "below");
        // The secret lies one level above the served folder, while the link to it lies inside.
        QVERIFY(QFile::link(dir.filePath(u"secret.txt"_s), dir.filePath(u"site/leak.txt"_s)));

        QUrl url = FileScheme::serve(dir.filePath(u"site/index.html"_s));
        // Tolerant mode keeps percent codes as codes, so %20 finds the file x y.txt. The default
        // mode would take the percent sign literally.
        url.setPath(path, QUrl::TolerantMode);
        QCOMPARE(served(url), expected);
        FileScheme::release(url);
        // The row for the page got its content a moment ago, so this refusal comes from the
        // release.
        QCOMPARE(served(url), QByteArray("refused"));
    }
};

QM_TEST(FileSchemeTest)
#include "filescheme.moc"
