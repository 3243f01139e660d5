/*
 * Tests the sidebar's cloud section as a view over two stores: the cloud store supplies sign-in,
 * projects, loading and errors, and the app store receives the chosen project. A test builds both,
 * puts the section on top, acts through a widget or a store, then checks the other side. Requests
 * are counted in the shared test service's call log, which is reset before each test so that
 * counts start at zero. Checks that something did not happen first run the event loop for a while,
 * to give a stray request time to arrive.
 */
#include "TestRegistry.h"

#include "CloudFixture.h"
#include "EventWait.h"
#include "RecordingLauncher.h"

#include "core/appstore/AppStore.h"
#include "features/cloud/CloudSidebarSection.h"
#include "shared/components/ErrorCard.h"
#include "shared/components/Spinner.h"
#include "shared/theme/AppearanceMode.h"

#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using CloudFixture::Account;

namespace {

// Finds an action by its exact text and returns the first match, or null when there is none.
// Callers check the result or have compared the whole menu beforehand.
QAction* menuItem(CloudSidebarSection& section, const QString& text)
{
    for (QAction* action : section.menu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Reads the display text of the rows from the model, not from what is painted, so it also works
// while the list is hidden or still empty.
QStringList rowNames(CloudSidebarSection& section)
{
    QStringList names;
    QAbstractItemModel* model = section.list()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names.append(model->index(row, 0).data().toString());
    return names;
}

int toolCalls(const QString& tool)
{
    int count = 0;
    // The comparison adds 1 for a matching name and 0 otherwise; the arguments of the call play no
    // part.
    for (const auto& [name, arguments] : CloudFixture::service().model().calls)
        count += name == tool;
    return count;
}

} // namespace

class CloudSectionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        CloudFixture::service();
    }

    // Qt Test runs this before each test function and also before each data row, so no test sees
    // calls or held answers left by another.
    void init() { CloudFixture::service().reset(); }

    void signedOutOffersTheSignInOnly()
    {
        AppStore store;
        Account account(false);
        CloudSidebarSection section(store, account.cloud);
        // A child reports isVisible() as false until its window is shown, so without this step the
        // negative checks below would pass whatever the section did.
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        QVERIFY(section.signInButton()->isVisible());
        QCOMPARE(section.signInButton()->text(), u"Sign in to see your projects"_s);
        QVERIFY(!section.menuButton()->isVisible());
        QVERIFY(!section.spinner()->isVisible());
        QVERIFY(!section.list()->isVisible());
        QCOMPARE(section.header()->text(), u"QUILLMERE PROJECTS"_s);
        // An unwanted request would leave from the event loop, so an immediate look at the log
        // would prove nothing.
        QTest::qWait(100);
        QVERIFY(CloudFixture::service().mcpLog().isEmpty());
    }

    // Shown with an empty list, the section loads it and spins until it arrives; a section
    // shown over a filled list asks nothing.
    void loadsWhenShownWithASpinnerMeanwhile()
    {
        AppStore store;
        Account account;
        // Held before the section exists, so the answer can't arrive before the spinner is
        // checked. Once heldCount() is above 0 the request is waiting at the service, and the
        // loading state lasts until release().
        CloudFixture::service().hold();
        CloudSidebarSection section(store, account.cloud);
        section.show();
        QTRY_VERIFY_WITH_TIMEOUT(CloudFixture::service().heldCount() > 0, EventWait::defaultTimeoutMs);
        QVERIFY(account.cloud.loading());
        QVERIFY(section.spinner()->isVisible());
        QVERIFY(section.spinner()->isAnimating());
        QVERIFY(!section.list()->isVisible());
        QVERIFY(!section.signInButton()->isVisible());
        QVERIFY(section.menuButton()->isVisible());
        CloudFixture::service().release();
        QTRY_VERIFY_WITH_TIMEOUT(section.list()->isVisible(), EventWait::defaultTimeoutMs);
        QVERIFY(!section.spinner()->isVisible());
        QCOMPARE(rowNames(section), (QStringList{u"Demo"_s, u"Team site"_s, u"Old"_s}));

        // Taken as a baseline so that the check is about the second section alone: its showing
        // must add no call, although it lists the same three names from the shared cloud store.
        const int loads = toolCalls(u"list_projects"_s);
        CloudSidebarSection second(store, account.cloud);
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        QTest::qWait(200);
        QCOMPARE(toolCalls(u"list_projects"_s), loads);
        QCOMPARE(rowNames(second), rowNames(section));
    }

    // A store that finds its tokens late signs itself in; the section then loads once.
    void loadsWhenTheStoreSignsInLate()
    {
        AppStore store;
        Account account(false);
        CloudSidebarSection section(store, account.cloud);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        // Signing in again isn't enough for the section to notice; syncSignedIn() makes the store
        // take up the change, and the load follows from that.
        account.signInAgain();
        account.cloud.syncSignedIn();
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(section).size(), 3, EventWait::defaultTimeoutMs);
        // Three rows prove that one load finished. The extra wait lets a second one show up, which
        // would make the count 2.
        QTest::qWait(100);
        QCOMPARE(toolCalls(u"list_projects"_s), 1);
    }

    void subtitleAndTile_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<QString>("status"); // empty: none
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<qreal>("opacity");
        // Sharing decides the subtitle ahead of the status, while the status alone decides the
        // opacity. A shared, archived project therefore reads "Shared with you" but is dimmed to
        // 0.4.
        QTest::newRow("shared and archived") << true << u"archived"_s << u"Shared with you"_s << 0.4;
        QTest::newRow("shared") << true << QString() << u"Shared with you"_s << 1.0;
        QTest::newRow("archived") << false << u"archived"_s << u"Archived"_s << 0.4;
        QTest::newRow("active") << false << u"active"_s << u"Quillmere project"_s << 1.0;
        QTest::newRow("no status") << false << QString() << u"Quillmere project"_s << 1.0;
    }
    void subtitleAndTile()
    {
        QFETCH(bool, shared);
        QFETCH(QString, status);
        QFETCH(QString, subtitle);
        QFETCH(qreal, opacity);
        CloudProject project;
        project.shared = shared;
        // An empty column leaves the status unset, which is a different case from a status holding
        // an empty string.
        if (!status.isEmpty())
            project.status = status;
        QCOMPARE(CloudSidebarSection::subtitle(project), subtitle);
        QCOMPARE(CloudSidebarSection::tileOpacity(project), opacity);
    }

    // A click on a row makes the project the detail and leaves no workspace selected; Sign
    // Out leaves no project chosen and falls back to the sign-in.
    void chooseThenSignOut()
    {
        AppStore store;
        Account account;
        CloudSidebarSection section(store, account.cloud);
        // The list needs a real size, as the click below is aimed at the rectangle of a laid-out
        // row.
        section.resize(260, 300);
        section.show();
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(section).size(), 3, EventWait::defaultTimeoutMs);
        // A random id is enough here: what matters is that some selection exists which the click
        // can clear.
        const QUuid workspace = QUuid::createUuid();
        store.setSelection(workspace);

        QListView* list = section.list();
        const QRect second = list->visualRect(list->model()->index(1, 0));
        // visualRect() is in viewport coordinates, so the click goes to the viewport and not to
        // the list itself. Row 1 is the second project, p2.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(store.cloudSelection(), std::optional<QString>(u"p2"_s));
        QCOMPARE(store.selection(), std::nullopt);

        QAction* signOut = menuItem(section, u"Sign Out"_s);
        QVERIFY(signOut);
        // The checks follow without a wait, so signing out has to clear the choice and switch the
        // widgets within this call.
        signOut->trigger();
        QCOMPARE(store.cloudSelection(), std::nullopt);
        QVERIFY(!account.cloud.signedIn());
        QVERIFY(section.signInButton()->isVisible());
        QVERIFY(!section.list()->isVisible());
        QVERIFY(!section.menuButton()->isVisible());
    }

    void menuItems()
    {
        AppStore store;
        Account account;
        CloudSidebarSection section(store, account.cloud);
        QStringList texts;
        // A separator is written as "-", so the comparison covers its place as well as the order
        // of the items.
        for (QAction* action : section.menu()->actions())
            texts.append(action->isSeparator() ? u"-"_s : action->text());
        QCOMPARE(texts, (QStringList{u"New Project…"_s, u"Refresh"_s, u"Open Quillmere on the Web"_s, u"-"_s,
                                     u"Sign Out"_s}));

        // Has to exist before the action is triggered, so that the launch is recorded. The
        // expected argument is the test service's own origin plus a slash.
        RecordingLauncher launcher;
        menuItem(section, u"Open Quillmere on the Web"_s)->trigger();
        QCOMPARE(launcher.launches.size(), 1);
        QCOMPARE(launcher.launches.first().arguments,
                 QStringList{CloudFixture::service().origin().toString() + u"/"_s});
    }

    // The store's last failure shows as written, under its heading, until closed.
    void errorLine()
    {
        AppStore store;
        // Signed out, so no project load runs that could change the error during the test.
        Account account(false);
        CloudSidebarSection section(store, account.cloud);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        QVERIFY(!section.errorCard()->isVisible());
        // The message carries markup on purpose: with the label in plain text format, the tags are
        // shown as characters and not as bold text.
        account.cloud.setError(u"<b>No</b> connection"_s, u"Couldn't load your Quillmere projects."_s);
        QVERIFY(section.errorCard()->isVisible());
        QCOMPARE(section.errorCard()->heading(), u"Couldn't load your Quillmere projects."_s);
        QCOMPARE(section.errorCard()->text(), u"<b>No</b> connection"_s);
        QCOMPARE(section.errorCard()->textLabel()->textFormat(), Qt::PlainText);
        QVERIFY(!section.noticeLabel()->isVisible());
        // Closing goes through the store: the click clears its error, and the card hides with it.
        QTest::mouseClick(section.errorCloseButton(), Qt::LeftButton);
        QCOMPARE(account.cloud.error(), std::nullopt);
        QVERIFY(!section.errorCard()->isVisible());
    }
};

QM_TEST(CloudSectionTest)
#include "section.moc"
