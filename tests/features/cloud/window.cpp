/*
 * Runs a real MainWindow over a store and a fixture account, and checks how a cloud project's pane
 * comes and goes. The tests change the store's selection, close the window or make the sign-in
 * fail, then watch the pane, the alert and the selections. A choice in the store leads to a pane
 * through the factory given to the window, so the factory is set before a project is selected.
 * Much of this settles after the triggering call has returned, hence the polling waits.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "PaneFixture.h"
#include "StoreFixture.h"

#include "features/cloud/CloudSidebarSection.h"
#include "shared/components/ErrorCard.h"
#include "features/window/MainWindow.h"
#include "features/window/Sidebar.h"
#include "shared/theme/AppearanceMode.h"

#include <QPointer>
#include <QPushButton>
#include <QToolBar>

using namespace Qt::StringLiterals;
using CloudFixture::Account;
using namespace PaneFixture;

namespace {

// The factory keeps a reference to the account, so the account must outlive the window; the tests
// declare it first for that reason. The tool bar is passed beside the view because the window
// places it in its own menu row.
MainWindow::CloudDetailFactory factoryFor(Account& account)
{
    return [&account](AppStore& store, const QString& id) {
        auto* view = new CloudProjectView(store, account.cloud, account.client, id);
        return MainWindow::CloudDetail{view, view->toolBar()};
    };
}

// Null while the window's detail is something other than a cloud project, which lets the waits
// below poll it.
CloudProjectView* pane(MainWindow& window) { return qobject_cast<CloudProjectView*>(window.detail()); }

} // namespace

class CloudWindowTest : public QObject {
    Q_OBJECT

    Repo r = StoreFixture::repo(u"shop"_s);
    // Built from r, so it has to stay declared after it: members are initialised in declaration
    // order.
    Workspace w = StoreFixture::workspace(r, u"alpha"_s, 1);

    // The window showing project p1 with A.txt open and edited.
    void openEdited(MainWindow& window, AppStore& store)
    {
        store.setCloudSelection(u"p1"_s);
        // If the pane never comes, the macro leaves this helper before the null pointer is used.
        QTRY_VERIFY_WITH_TIMEOUT(pane(window), EventWait::defaultTimeoutMs);
        CloudProjectView* view = pane(window);
        waitForFiles(*view, 1);
        open(*view, u"A.txt"_s);
        type(*view, u"!"_s);
        QVERIFY(view->hasUnsavedChanges());
    }

private slots:
    void initTestCase()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        CloudFixture::service();
    }

    void init()
    {
        // Runs before each test and each data row. The state is written here, ahead of the
        // AppStore that a test builds, so that the workspace w is there to be selected.
        CloudFixture::service().reset();
        setFiles({{u"A.txt"_s, u"alpha"_s}});
        StoreFixture::reset();
        StoreFixture::writeState({r}, {w});
    }

    // The pane shows while a project is chosen and no workspace is, with its tool bar in
    // the window's.
    void showsThePaneWithItsToolbar()
    {
        AppStore store;
        Account account;
        PaneFixture::loadProjects(account);
        MainWindow window(store, &account.cloud);
        window.setCloudDetailFactory(factoryFor(account));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        store.setCloudSelection(u"p1"_s);
        QTRY_VERIFY_WITH_TIMEOUT(pane(window), EventWait::defaultTimeoutMs);
        QCOMPARE(window.windowTitle(), u"Demo"_s);
        QToolBar* bar = pane(window)->toolBar();
        // The bar was made by the pane, yet its parent must now be the window's menu row.
        QCOMPARE(bar->parentWidget(), window.menuRow());
        QVERIFY(bar->isVisible());
    }

    // Choosing a workspace, or another project, with unsaved edits asks first. Cancel keeps
    // the pane, its edits and both selections; Discard goes.
    void leavingAsks()
    {
        AppStore store;
        Account account;
        MainWindow window(store, &account.cloud);
        window.setCloudDetailFactory(factoryFor(account));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        openEdited(window, store);
        CloudProjectView* view = pane(window);

        // select() returns while the question is still to be answered, so the next line can answer
        // it. The store is polled afterwards because the project's selection may be restored only
        // once Cancel has been handled.
        store.select(w.id);
        QCOMPARE(answer(u"Cancel"_s), u"Discard unsaved changes?"_s);
        QTRY_COMPARE_WITH_TIMEOUT(store.cloudSelection(), std::optional<QString>(u"p1"_s), EventWait::defaultTimeoutMs);
        QCOMPARE(store.selection(), std::nullopt);
        // Leaves time for a second alert, which would come if putting the selection back were
        // itself taken for leaving the project.
        QTest::qWait(200);
        QVERIFY(!CloudFixture::openAlert());
        // Comparing pointers shows that the pane was kept, not rebuilt with the same text: "alpha"
        // from the service plus the typed "!".
        QCOMPARE(pane(window), view);
        QCOMPARE(view->content(), u"alpha!"_s);

        store.setCloudSelection(u"p2"_s);
        QCOMPARE(answer(u"Discard"_s), u"Discard unsaved changes?"_s);
        // The pane may be missing for a moment or still be the one for p1, so the wait asks for a
        // pane and for its project.
        QTRY_VERIFY_WITH_TIMEOUT(pane(window) && pane(window)->projectID() == u"p2"_s, EventWait::defaultTimeoutMs);
        QCOMPARE(store.cloudSelection(), std::optional<QString>(u"p2"_s));
    }

    // Closing the window with unsaved edits asks too; Cancel keeps it open.
    void closingAsks()
    {
        AppStore store;
        Account account;
        MainWindow window(store, &account.cloud);
        window.setCloudDetailFactory(factoryFor(account));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        openEdited(window, store);

        // The close is refused at once, before there is an answer; the question stays open for the
        // next line.
        QVERIFY(!window.close());
        QCOMPARE(answer(u"Cancel"_s), u"Discard unsaved changes?"_s);
        // Gives a close that wrongly follows Cancel time to happen before visibility is checked.
        QTest::qWait(100);
        QVERIFY(window.isVisible());
        QCOMPARE(pane(window)->content(), u"alpha!"_s);

        // One call is enough: after Discard the window goes away without close() being called
        // again.
        window.close();
        QCOMPARE(answer(u"Discard"_s), u"Discard unsaved changes?"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), EventWait::defaultTimeoutMs);
    }

    // The service refuses to renew the sign-in while a project is open: the app is signed
    // out at once, and says why under a heading in words. Without unsaved edits the project
    // goes with it; with them it asks first, and "Keep Open" keeps the edits on screen to
    // copy, unsaveable until the next sign-in.
    void refusedRefreshSignsOut_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("nothing unsaved") << false;
        QTest::newRow("unsaved edits") << true;
    }
    void refusedRefreshSignsOut()
    {
        QFETCH(bool, edited);
        AppStore store;
        Account account;
        PaneFixture::loadProjects(account);
        MainWindow window(store, &account.cloud);
        window.setCloudDetailFactory(factoryFor(account));
        // Filled in when the sidebar calls the factory, which need not be during setCloudSection;
        // the test therefore waits for it to become non-null.
        CloudSidebarSection* section = nullptr;
        window.sidebar()->setCloudSection(
            [&] { return section = new CloudSidebarSection(store, account.cloud); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(section, EventWait::defaultTimeoutMs);
        if (edited) {
            openEdited(window, store);
        } else {
            store.setCloudSelection(u"p1"_s);
            QTRY_VERIFY_WITH_TIMEOUT(pane(window), EventWait::defaultTimeoutMs);
            waitForFiles(*pane(window), 1);
        }
        // Turns null by itself when the pane is destroyed, which is how the row without edits sees
        // that the project has gone.
        QPointer<CloudProjectView> view = pane(window);

        // This only prepares the refusal. The reload that follows is the request that runs into it
        // and brings about the sign-out.
        account.expireWithARevokedRefreshToken();
        view->reloadFiles();
        QTRY_VERIFY_WITH_TIMEOUT(!account.cloud.signedIn(), EventWait::defaultTimeoutMs);
        // No wait here: once the sign-out is seen, the sidebar section must already show the
        // button and the reason.
        QVERIFY(section->signInButton()->isVisible());
        QVERIFY(section->errorCard()->isVisible());
        QCOMPARE(section->errorCard()->heading(), u"You were signed out of Quillmere."_s);
        QCOMPARE(section->errorCard()->text(), u"The refresh token is invalid."_s);
        if (!edited) {
            QTRY_VERIFY_WITH_TIMEOUT(!view, EventWait::defaultTimeoutMs);
            QCOMPARE(store.cloudSelection(), std::nullopt);
            // With nothing to lose there must be no question, not even a late one.
            QTest::qWait(100);
            QVERIFY(!CloudFixture::openAlert());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(CloudFixture::openAlert(), EventWait::defaultTimeoutMs);
        // Only the start is compared, so the alert may say more after the service's reason.
        QVERIFY(CloudFixture::openAlert()->informativeText().startsWith(u"The refresh token is invalid."_s));
        QCOMPARE(answer(u"Keep Open"_s), u"You were signed out of Quillmere."_s);
        QTRY_COMPARE_WITH_TIMEOUT(store.cloudSelection(), std::optional<QString>(u"p1"_s), EventWait::defaultTimeoutMs);
        QTest::qWait(100);
        // The very same pane must survive, with "alpha!" still in it, although the account behind
        // it is signed out.
        QCOMPARE(pane(window), view.data());
        QCOMPARE(view->content(), u"alpha!"_s);
        QVERIFY(!view->canSave());
        // Nothing else on top: the failed reload said nothing more.
        QVERIFY(!CloudFixture::openAlert());
    }
};

QM_TEST(CloudWindowTest)
#include "window.moc"
