/*
 * Drives the main window against a test cloud service and saves PNGs of it for judging by eye; the
 * assertions check that a state was reached and that its image could be written. Both tests take
 * the same path: fill the service and the saved state, build the store, account and window, choose
 * project p1 through the store, then work in the detail pane that the window's factory builds for
 * it. The service is shared between tests, so both reset it before setting their files. Lists,
 * files and alerts arrive asynchronously, which is why steps wait with a timeout instead of
 * checking once.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "PaneFixture.h"
#include "Screenshots.h"
#include "StoreFixture.h"

#include "features/cloud/CloudSidebarSection.h"
#include "features/window/MainWindow.h"
#include "features/window/Sidebar.h"
#include "shared/theme/AppearanceMode.h"

#include <QListView>

using namespace Qt::StringLiterals;
using CloudFixture::Account;
using namespace PaneFixture;

// The window with the cloud section in the sidebar and a project open in the pane, a file
// edited; then the pane's empty state; in both appearances, and at the narrowest and a wide
// window.
class CloudScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    void window_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("dark") << true << 1280 << u"dark"_s;
        QTest::newRow("light") << false << 1280 << u"light"_s;
        // Width 0 means the window's own minimum, which is not known until the window exists. The
        // suffix ends the file names: this row writes cloud-empty-narrow-light.png and
        // cloud-narrow-light.png.
        QTest::newRow("narrowest") << false << 0 << u"narrow-light"_s;
        QTest::newRow("wide") << true << 1800 << u"wide-dark"_s;
    }
    void window()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        QFETCH(QString, suffix);
        // Applied before any widget exists, so the window is built in the appearance it is grabbed
        // in.
        AppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light).apply();
        CloudFixture::service().reset();
        setFiles({{u"index.html"_s, u"<!doctype html>\n<h1>Hello</h1>\n<script src=\"app.js\"></script>\n"_s},
                  {u"app.js"_s, u"console.log('hello');\n"_s},
                  {u"src/components/Header.jsx"_s, u"export default () => null;\n"_s},
                  {u"docs/README.md"_s, u"# Demo\n"_s}});
        StoreFixture::reset();
        const Repo repo = StoreFixture::repo(u"shop"_s);
        // Written before the AppStore below is constructed, so the repo and its workspace are in
        // place when the store starts.
        StoreFixture::writeState({repo}, {StoreFixture::workspace(repo, u"alpha"_s, 1)});
        AppStore store;
        // Must outlive the window, which takes a pointer to account.cloud, and the factories,
        // which capture the account by reference. Locals are destroyed in reverse order, so keep
        // the store and account declared above the window.
        Account account;
        MainWindow window(store, &account.cloud);
        window.setCloudDetailFactory([&account](AppStore& s, const QString& id) {
            auto* view = new CloudProjectView(s, account.cloud, account.client, id);
            return MainWindow::CloudDetail{view, view->toolBar()};
        });
        // Set by the factory lambda when the sidebar runs it, which need not be during
        // setCloudSection; hence the wait for a non-null pointer before it is used.
        CloudSidebarSection* section = nullptr;
        window.sidebar()->setCloudSection(
            [&] { return section = new CloudSidebarSection(store, account.cloud); });
        window.resize(width > 0 ? width : window.minimumSizeHint().width(), 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(section, EventWait::defaultTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(section->list()->model()->rowCount(), 3, EventWait::defaultTimeoutMs);
        store.setCloudSelection(u"p1"_s);
        CloudProjectView* view = nullptr;
        // The assignment sits inside the condition so that every poll looks at the current detail
        // again. The cast gives null while the detail is missing or is another kind of widget.
        QTRY_VERIFY_WITH_TIMEOUT((view = qobject_cast<CloudProjectView*>(window.detail())),
                                 EventWait::defaultTimeoutMs);
        // The number has to match the files set above: four here, two in failures().
        waitForFiles(*view, 4);
        // Gives the event loop 200 ms to finish layout and painting, for which there is no
        // condition to wait on. save() returns false when the image can't be written, and that
        // fails the row.
        QTest::qWait(200);
        QVERIFY(window.grab().save(screenshotFolder() + u"/cloud-empty-"_s + suffix + u".png"_s));

        open(*view, u"index.html"_s);
        type(*view, u"<p>More</p>"_s);
        QTest::qWait(200);
        QVERIFY(window.grab().save(screenshotFolder() + u"/cloud-"_s + suffix + u".png"_s));
        // The typed line was never saved; it is dropped so that the window closes with no edits
        // pending.
        view->dropUnsavedChanges();
    }

    // How failures look: a failed save's alert, then the service refusing to renew the
    // sign-in under unsaved edits (the question, then the signed-out sidebar with the edits
    // kept), in both appearances.
    void failures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void failures()
    {
        QFETCH(bool, dark);
        const QString suffix = dark ? u"dark"_s : u"light"_s;
        AppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light).apply();
        CloudFixture::service().reset();
        setFiles({{u"index.html"_s, u"<!doctype html>\n<h1>Hello</h1>\n"_s}, {u"app.js"_s, u"console.log('hello');\n"_s}});
        StoreFixture::reset();
        const Repo repo = StoreFixture::repo(u"shop"_s);
        StoreFixture::writeState({repo}, {StoreFixture::workspace(repo, u"alpha"_s, 1)});
        AppStore store;
        Account account;
        MainWindow window(store, &account.cloud);
        window.setCloudDetailFactory([&account](AppStore& s, const QString& id) {
            auto* view = new CloudProjectView(s, account.cloud, account.client, id);
            return MainWindow::CloudDetail{view, view->toolBar()};
        });
        CloudSidebarSection* section = nullptr;
        window.sidebar()->setCloudSection(
            [&] { return section = new CloudSidebarSection(store, account.cloud); });
        window.resize(1280, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(section, EventWait::defaultTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(section->list()->model()->rowCount(), 3, EventWait::defaultTimeoutMs);
        store.setCloudSelection(u"p1"_s);
        CloudProjectView* view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = qobject_cast<CloudProjectView*>(window.detail())),
                                 EventWait::defaultTimeoutMs);
        waitForFiles(*view, 2);
        open(*view, u"index.html"_s);
        type(*view, u"<p>More</p>"_s);

        // Set once the file is open and edited, so that the save is what meets the error. As the
        // save fails, the edit stays unsaved, and the sign-out question further down depends on
        // that.
        CloudFixture::service().setToolResult(
            u"write_file"_s, result(u"The service could not do write_file right now."_s, {}, true));
        view->save();
        AlertBox* alert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((alert = CloudFixture::openAlert()), EventWait::defaultTimeoutMs);
        QTest::qWait(150);
        QVERIFY(alert->grab().save(screenshotFolder() + u"/cloud-alert-save-"_s + suffix + u".png"_s));
        // Presses the named button and returns the alert's text for comparison, so one line both
        // checks the alert and dismisses it.
        QCOMPARE(answer(u"OK"_s), u"Quillmere"_s);
        // The first alert has to be gone before the next step, or the wait for the sign-out alert
        // could find this one again.
        QTRY_VERIFY_WITH_TIMEOUT(!CloudFixture::openAlert(), EventWait::defaultTimeoutMs);

        // Reloading makes a request that needs a valid token; with the old one expired and its
        // renewal refused, the account ends up signed out while index.html still holds the typed
        // text.
        account.expireWithARevokedRefreshToken();
        view->reloadFiles();
        QTRY_VERIFY_WITH_TIMEOUT((alert = CloudFixture::openAlert()), EventWait::defaultTimeoutMs);
        QTest::qWait(150);
        QVERIFY(alert->grab().save(screenshotFolder() + u"/cloud-alert-signed-out-"_s + suffix + u".png"_s));
        QCOMPARE(answer(u"Keep Open"_s), u"You were signed out of Quillmere."_s);
        QTRY_VERIFY_WITH_TIMEOUT(!CloudFixture::openAlert(), EventWait::defaultTimeoutMs);
        QTest::qWait(200);
        QVERIFY(window.grab().save(screenshotFolder() + u"/cloud-signed-out-"_s + suffix + u".png"_s));
        view->dropUnsavedChanges();
    }
};

QM_TEST(CloudScreenshotTest)
#include "screenshot.moc"
