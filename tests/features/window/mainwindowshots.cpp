/*
 * Saves PNG pictures of one window in four successive states, once in dark and once in light
 * appearance. A run writes one repository and one workspace through the fixture before the
 * AppStore is made, then drives that store and the window and grabs a picture after each step. The
 * steps build on one another: the palette opens over the selected workspace, and the error is set
 * only after the palette is toggled off.
 */
#include "TestRegistry.h"

#include "Screenshots.h"
#include "StoreFixture.h"
#include "TestIsolation.h"

#include "core/appstore/AppStore.h"
#include "features/window/ErrorAlert.h"
#include "features/window/MainWindow.h"
#include "features/window/PaletteOverlay.h"
#include "shared/theme/AppearanceMode.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The window as a user first sees it, with a workspace, with the palette and with an error.
class MainWindowScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    void window_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void window()
    {
        QFETCH(bool, dark);
        AppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light).apply();
        StoreFixture::reset();
        const Repo r = StoreFixture::repo(u"widgets-web"_s);
        const Workspace w = StoreFixture::workspace(r, u"fix-login-redirect"_s, TimeStamp::now() - 300);
        StoreFixture::writeState({r}, {w});
        AppStore store;
        MainWindow window(store);
        window.resize(1360, 860);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString suffix = dark ? u"-dark.png"_s : u"-light.png"_s;
        QTest::qWait(100);
        QVERIFY(window.grab().save(screenshotFolder() + u"/mainwindow-welcome"_s + suffix));

        store.select(w.id);
        // The title is polled until it carries the workspace's name, so the grab waits for the
        // selection to reach the window.
        QTRY_VERIFY(window.windowTitle() == w.name);
        QTest::qWait(200);
        QVERIFY(window.grab().save(screenshotFolder() + u"/mainwindow-workspace"_s + suffix));

        window.togglePalette();
        QTest::qWait(100);
        QVERIFY(window.grab().save(screenshotFolder() + u"/mainwindow-palette"_s + suffix));
        window.togglePalette();

        store.setLastError(u"fatal: could not read Username for 'https://github.com': terminal prompts disabled"_s);
        // The box is tested for null first, since polling may begin before there is one.
        QTRY_VERIFY(window.errorAlert()->box() && window.errorAlert()->box()->isVisible());
        QTest::qWait(100);
        // Grabs the box itself, so this picture holds the alert without the window around it.
        QVERIFY(window.errorAlert()->box()->grab().save(screenshotFolder() + u"/mainwindow-alert"_s + suffix));
        store.setLastError(std::nullopt);
    }
};

QM_TEST(MainWindowScreenshotTest)
#include "mainwindowshots.moc"
