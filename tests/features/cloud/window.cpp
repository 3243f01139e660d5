#include "TestRegistry.h"

#include "PaneFixture.h"
#include "StoreFixture.h"

#include "features/window/MainWindow.h"
#include "shared/theme/AppearanceMode.h"

#include <QToolBar>

using namespace Qt::StringLiterals;
using CloudFixture::Account;
using namespace PaneFixture;

namespace {

MainWindow::CloudDetailFactory factoryFor(Account& account)
{
    return [&account](AppStore& store, const QString& id) {
        auto* view = new CloudProjectView(store, account.cloud, account.client, id);
        return MainWindow::CloudDetail{view, view->toolBar()};
    };
}

CloudProjectView* pane(MainWindow& window) { return qobject_cast<CloudProjectView*>(window.detail()); }

} // namespace

class CloudWindowTest : public QObject {
    Q_OBJECT

    Repo r = StoreFixture::repo(u"shop"_s);
    Workspace w = StoreFixture::workspace(r, u"alpha"_s, 1);

    // The window showing project p1 with A.txt open and edited.
    void openEdited(MainWindow& window, AppStore& store)
    {
        store.setCloudSelection(u"p1"_s);
        QTRY_VERIFY_WITH_TIMEOUT(pane(window), 30000);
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
        QTRY_VERIFY_WITH_TIMEOUT(pane(window), 30000);
        QCOMPARE(window.windowTitle(), u"Demo"_s);
        QToolBar* bar = pane(window)->toolBar();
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

        store.select(w.id);
        QCOMPARE(answer(u"Cancel"_s), u"Discard unsaved changes?"_s);
        QTRY_COMPARE_WITH_TIMEOUT(store.cloudSelection(), std::optional<QString>(u"p1"_s), 30000);
        QCOMPARE(store.selection(), std::nullopt);
        QTest::qWait(200);
        QVERIFY(!CloudFixture::openAlert());
        QCOMPARE(pane(window), view);
        QCOMPARE(view->content(), u"alpha!"_s);

        store.setCloudSelection(u"p2"_s);
        QCOMPARE(answer(u"Discard"_s), u"Discard unsaved changes?"_s);
        QTRY_VERIFY_WITH_TIMEOUT(pane(window) && pane(window)->projectID() == u"p2"_s, 30000);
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

        QVERIFY(!window.close());
        QCOMPARE(answer(u"Cancel"_s), u"Discard unsaved changes?"_s);
        QTest::qWait(100);
        QVERIFY(window.isVisible());
        QCOMPARE(pane(window)->content(), u"alpha!"_s);

        window.close();
        QCOMPARE(answer(u"Discard"_s), u"Discard unsaved changes?"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 30000);
    }
};

QM_TEST(CloudWindowTest)
#include "window.moc"
