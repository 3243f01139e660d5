/*
 * Checks the sheet that creates a cloud project: which names it accepts, that it makes a single
 * project however often it is asked, and how it ends after success and failure. The sheet works on
 * an app store, which holds the selection, and on an account's cloud store, which holds the
 * projects and the error. The tests press real keys and buttons, then read both stores and the
 * calls recorded by the shared fake service, which is reset before each test.
 */
#include "TestRegistry.h"

#include "CloudFixture.h"
#include "EventWait.h"

#include "core/appstore/AppStore.h"
#include "features/cloud/sheets/NewCloudProjectSheet.h"
#include "shared/theme/AppearanceMode.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using CloudFixture::Account;

namespace {

// Picks the arguments of the create_project calls out of everything the fake has recorded, so its
// size is the number of projects asked for.
QList<QJsonObject> creations()
{
    QList<QJsonObject> out;
    for (const auto& [name, arguments] : CloudFixture::service().model().calls) {
        if (name == u"create_project"_s)
            out.append(arguments);
    }
    return out;
}

// Builds a failed MCP tool result: the reason sits in a text item of the content array, and
// isError marks the failure.
QJsonObject failedResult(const QString& text)
{
    QJsonObject item{{u"type"_s, u"text"_s}, {u"text"_s, text}};
    return QJsonObject{{u"content"_s, QJsonArray{item}}, {u"isError"_s, true}};
}

} // namespace

class NewCloudProjectTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AppearanceMode(AppearanceMode::light).apply();
        CloudFixture::service();
    }

    void init() { CloudFixture::service().reset(); }

    void blankNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("spaces and tabs") << u" \t "_s << false;
        QTest::newRow("padded") << u"  Site \t"_s << true;
        // Only spaces and tabs count as blank here. A check with QString::trimmed() would also
        // drop the line break and leave the button disabled.
        QTest::newRow("line break") << u"\n"_s << true;
    }
    void blankNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, enabled);
        AppStore store;
        Account account;
        QPointer<NewCloudProjectSheet> sheet = new NewCloudProjectSheet(store, account.cloud);
        QCOMPARE(sheet->nameField()->placeholderText(), u"Project name"_s);
        sheet->nameField()->setText(name);
        QCOMPARE(sheet->actionButton()->isEnabled(), enabled);
        delete sheet;
    }

    // The name goes out with its spaces; a second press while the service works makes no
    // second project; the new project becomes the detail in place of the workspace.
    void createsOnceWithTheNameAsTyped()
    {
        AppStore store;
        // Starts with a workspace selected; otherwise the check that selection() is empty at the
        // end would prove nothing.
        store.setSelection(QUuid::createUuid());
        Account account;
        QPointer<NewCloudProjectSheet> sheet = new NewCloudProjectSheet(store, account.cloud);
        sheet->present();
        // Key and mouse events are sent to the window, so it has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTest::keyClicks(sheet->nameField(), u"  My site "_s);
        // The hold must come before Return. It keeps the request unanswered, so the sheet stays in
        // its creating state for the extra presses.
        CloudFixture::service().hold();
        QTest::keyClick(sheet->nameField(), Qt::Key_Return);
        QVERIFY(sheet->isCreating());
        QVERIFY(!sheet->actionButton()->isEnabled());
        QTest::mouseClick(sheet->actionButton(), Qt::LeftButton);
        QTest::keyClick(sheet->nameField(), Qt::Key_Return);
        // Calls create() directly, past the disabled button, so the guard against a second project
        // has to be in create() itself.
        sheet->create();
        QTRY_VERIFY_WITH_TIMEOUT(CloudFixture::service().heldCount() > 0, EventWait::defaultTimeoutMs);
        // Leaves time for a second request to arrive before the first is answered.
        QTest::qWait(100);
        QVERIFY(sheet);
        CloudFixture::service().release();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);

        const QList<QJsonObject> made = creations();
        QCOMPARE(made.size(), 1);
        QCOMPARE(made.first().value(u"name"_s).toString(), u"  My site "_s);
        QCOMPARE(store.cloudSelection(), std::optional<QString>(u"p101"_s));
        QCOMPARE(store.selection(), std::nullopt);
        // last() needs a list that is not empty.
        QVERIFY(!account.cloud.projects().isEmpty());
        QCOMPARE(account.cloud.projects().last().name, u"  My site "_s);
    }

    void failureClosesAndSelectsNothing()
    {
        AppStore store;
        Account account;
        CloudFixture::service().setToolResult(u"create_project"_s, failedResult(u"Out of projects."_s));
        QPointer<NewCloudProjectSheet> sheet = new NewCloudProjectSheet(store, account.cloud);
        sheet->present();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTest::keyClicks(sheet->nameField(), u"Site"_s);
        QTest::mouseClick(sheet->actionButton(), Qt::LeftButton);
        // A failure closes the sheet just as success does, so the reason has to be read from the
        // cloud store afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        QCOMPARE(store.cloudSelection(), std::nullopt);
        QCOMPARE(account.cloud.error(), std::optional<QString>(u"Out of projects."_s));
    }
};

QM_TEST(NewCloudProjectTest)
#include "newproject.moc"
