#include "TestRegistry.h"

#include "EventWait.h"
#include "RepoFixture.h"

#include "app/QuillmereApp.h"
#include "features/window/MainWindow.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString repositoryRoot() { return QDir(QString::fromUtf8(QUILLMERE_FIXTURES) + u"/../.."_s).canonicalPath(); }

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The application's mark on its windows and in the desktop entry the run command installs.
class AppIconTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { GitFixture::configureHome(); }

    void windowsShowTheMark()
    {
        StoreFixture::reset();
        QuillmereApp app;
        MainWindow& window = app.window();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!window.windowIcon().isNull());
        // Drawn at the sizes a task switcher picks from, not scaled up from a small one.
        const QList<QSize> sizes = window.windowIcon().availableSizes();
        QVERIFY(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(256, 256)));
        // The blue tile, with the white spark at its centre.
        const QImage mark = window.windowIcon().pixmap(QSize(64, 64), 1.0).toImage();
        QCOMPARE(mark.size(), QSize(64, 64));
        const QColor tile = mark.pixelColor(8, 32);
        QVERIFY2(tile.alpha() == 255 && tile.blue() > 200 && tile.red() < 100, qPrintable(tile.name()));
        QCOMPARE(mark.pixelColor(32, 31), QColor(Qt::white));
        QCOMPARE(mark.pixelColor(1, 1).alpha(), 0);
    }

    void desktopEntryNamesTheMark()
    {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QProcess install;
        install.start(repositoryRoot() + u"/scripts/desktop-entry"_s, {u"/opt/quillmere/quillmere"_s});
        QVERIFY(install.waitForFinished(EventWait::defaultTimeoutMs));
        QCOMPARE(install.exitCode(), 0);
        const QByteArray entry = readAll(data + u"/applications/quillmere.desktop"_s);
        QVERIFY2(entry.contains("\nIcon=quillmere\n"), entry.constData());
        // Where the icon theme looks for a scalable application icon of that name.
        const QByteArray icon = readAll(data + u"/icons/hicolor/scalable/apps/quillmere.svg"_s);
        QVERIFY(!icon.isEmpty());
        QCOMPARE(icon, readAll(repositoryRoot() + u"/resources/images/AppIcon.svg"_s));
    }
};

QM_TEST(AppIconTest)
#include "appicon.moc"
