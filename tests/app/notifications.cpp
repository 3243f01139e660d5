/*
 * Emits the notification centre's clicked signal at a freshly built app, then compares the store's
 * selection and the window's state. For each row the saved state is reset and written again before
 * the app is constructed. Another workspace is selected first, so an ignored click shows as an
 * unchanged selection.
 */
#include "TestRegistry.h"

#include "StoreFixture.h"
#include "TurnFixture.h"

#include "app/QuillmereApp.h"
#include "core/appstore/Notifier.h"
#include "features/window/MainWindow.h"
#include "platform/UserNotificationCenter.h"

#include <QTest>

using namespace Qt::StringLiterals;

// A click on a finished turn's notification shows its workspace when it is still there,
// and brings the window forward in every case.
class NotificationsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row, so no row sees the state of the one before.
    void init()
    {
        StoreFixture::reset();
        TurnFixture::presetLoginEnvironment();
    }

    void click_data()
    {
        QTest::addColumn<QString>("named");
        QTest::addColumn<bool>("selects");
        QTest::newRow("live") << u"live"_s << true;
        QTest::newRow("archived") << u"archived"_s << false;
        QTest::newRow("not a UUID") << u"not-a-uuid"_s << false;
        QTest::newRow("unknown") << u"unknown"_s << false;
    }
    void click()
    {
        QFETCH(QString, named);
        QFETCH(bool, selects);
        const Repo r = StoreFixture::repo(u"r"_s);
        const Workspace other = StoreFixture::workspace(r, u"other"_s, 3);
        const Workspace live = StoreFixture::workspace(r, u"live"_s, 2);
        Workspace archived = StoreFixture::workspace(r, u"archived"_s, 1);
        archived.archived = true;
        StoreFixture::writeState({r}, {other, live, archived});

        QuillmereApp app;
        app.store().select(other.id);
        // Starting minimized makes the last two checks prove that the click restored the window.
        app.window().showMinimized();
        // The row's name is itself the payload unless a branch below replaces it: "live" becomes
        // that workspace's id, while "not-a-uuid" goes out as plain text.
        QVariant value = named;
        if (named == u"live")
            value = JsonCoding::uuidText(live.id);
        else if (named == u"archived")
            value = JsonCoding::uuidText(archived.id);
        else if (named == u"unknown")
            value = JsonCoding::uuidText(QUuid::createUuid());
        // The checks follow with no wait, so the app's handler has to run inside this emit.
        emit UserNotificationCenter::shared().clicked({{Notifier::workspaceKey, value}});

        QCOMPARE(app.store().selection(), selects ? live.id : other.id);
        QVERIFY(app.window().isVisible());
        QVERIFY(!app.window().isMinimized());
    }
};

QM_TEST(NotificationsTest)
#include "notifications.moc"
