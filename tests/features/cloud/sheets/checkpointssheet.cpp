/*
 * Drives the checkpoint list, the name field and the restore prompt against the fake service, and
 * compares what the widgets show with the calls the service recorded. A test puts checkpoints or a
 * canned reply into the service, opens a sheet, which waits for the first listing, then clicks and
 * waits for the settled signal again before it reads rows, status or calls. The service, its
 * client and the restore counter are shared by the whole class and go back to their starting state
 * before each test. The clock is fixed for the class, so relative times in the rows don't depend
 * on the day of the run.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "SheetCloud.h"
#include "SheetRows.h"

#include "features/window/RelativeDate.h"
#include "features/cloud/sheets/CheckpointsSheet.h"
#include "shared/components/AlertBox.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class CheckpointsSheetTest : public QObject {
    Q_OBJECT

    SheetCloud m_cloud;
    // Counts runs of the callback handed to each sheet. A cancelled or refused restore must leave
    // it as it was.
    int m_restored = 0;

    // Returns the sheet once its first listing has settled. A timeout only warns and still hands
    // the sheet back, so the caller's own checks are what fail. The sheet has no parent: the
    // caller deletes it, unless the test makes it close itself.
    CheckpointsSheet* open()
    {
        auto* sheet = new CheckpointsSheet(*m_cloud.client, u"p1"_s, [this] { ++m_restored; });
        // The spy has to exist before present(), or a listing that settles early would go unseen
        // and the wait would run to its limit.
        QSignalSpy settled(sheet, &CheckpointsSheet::settled);
        sheet->present();
        if (!settled.wait(EventWait::defaultTimeoutMs))
            qWarning("the checkpoint list did not load");
        return sheet;
    }

    // Writes straight into the service's model, without a create_checkpoint call, so call counts
    // stay untouched. Call it before open(), because the sheet lists when it is presented.
    void addCheckpoint(const QString& id, const QString& name)
    {
        // A reference, since appending to a copy would leave the service's list as it was.
        FakeCloudModel::Project& project = m_cloud.fake.model().projects.first();
        project.checkpoints.append({id, name, u"2026-01-02T03:04:05Z"_s, {{u"app.js"_s, u"old();\n"_s}}});
    }

    // Returns null if no alert becomes visible in time, so callers check the pointer before they
    // use its buttons.
    AlertBox* alertOver(QWidget* sheet)
    {
        AlertBox* alert = nullptr;
        // The search runs again on each poll and stores its latest find. Being visible is part of
        // the condition because the alert can exist as a child before it is on screen.
        if (!QTest::qWaitFor([&] { return (alert = sheet->findChild<AlertBox*>()) && alert->isVisible(); },
                             EventWait::defaultTimeoutMs))
            return nullptr;
        return alert;
    }

private slots:
    void initTestCase()
    {
        // A failed check here makes Qt Test skip the test functions, so none of them runs without
        // a client.
        QVERIFY(m_cloud.start());
        // Now is noon UTC on 15 June 2024 for the whole class; the expected row texts are worked
        // out from it.
        RelativeDate::setClock([] { return QDateTime(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC); });
    }
    // The clock is set through a static call and would outlive this object, so the fixed one is
    // taken out again.
    void cleanupTestCase() { RelativeDate::setClock({}); }
    void init()
    {
        m_cloud.reset();
        m_restored = 0;
    }

    // Rows as "title | subtitle" for replies of every shape the service might send.
    void listReplies_data()
    {
        QTest::addColumn<QByteArray>("structured");
        QTest::addColumn<QStringList>("rows");

        // An empty byte array stands for a reply that has no structured content at all, which is
        // not the same as an empty object.
        QTest::newRow("no structured content") << QByteArray() << QStringList();
        QTest::newRow("structured content not an object") << QByteArray("[1,2]") << QStringList();
        QTest::newRow("no checkpoints key") << QByteArray("{}") << QStringList();
        QTest::newRow("checkpoints not an array") << QByteArray(R"({"checkpoints":{"id":"a"}})") << QStringList();
        // A missing name becomes "Checkpoint" and a missing count 0. Without a time the " · "
        // separator is left out too.
        QTest::newRow("an empty object") << QByteArray(R"({"checkpoints":[{}]})")
                                         << QStringList{u"Checkpoint | 0 files"_s};
        // Values of the wrong type count as missing and are not converted: the string "3" gives 0
        // files, not 3.
        QTest::newRow("members of other types")
            << QByteArray(R"({"checkpoints":[{"id":7,"name":5,"file_count":"3","created_at":false}]})")
            << QStringList{u"Checkpoint | 0 files"_s};
        // 2.5 is not a whole number and reads as 0; it is neither rounded nor cut to 2.
        QTest::newRow("a fraction of a count") << QByteArray(R"({"checkpoints":[{"name":"A","file_count":2.5}]})")
                                               << QStringList{u"A | 0 files"_s};
        QTest::newRow("one file, a time that is no stamp")
            << QByteArray(R"({"checkpoints":[{"name":"Before","file_count":1,"created_at":"yesterday, 9pm"}]})")
            << QStringList{u"Before | 1 file · yesterday, 9pm"_s};
        // From 09:00 to the fixed noon is three hours.
        QTest::newRow("a stamp reads relative to now")
            << QByteArray(R"({"checkpoints":[{"name":"Lunch","file_count":4,"created_at":"2024-06-15T09:00:00Z"}]})")
            << QStringList{u"Lunch | 4 files · 3 hr. ago"_s};
        // Four entries come in, but only the object makes a row.
        QTest::newRow("entries that are no objects are skipped")
            << QByteArray(R"({"checkpoints":[1,"x",null,{"name":"B","file_count":12}]})")
            << QStringList{u"B | 12 files"_s};
    }
    void listReplies()
    {
        QFETCH(QByteArray, structured);
        QFETCH(QStringList, rows);
        // The empty case must be tested first: parsing no bytes gives a null document, whose
        // object() is an empty object, and the reply would then carry structured content after
        // all.
        const QJsonValue value = structured.isEmpty() ? QJsonValue(QJsonValue::Undefined)
            : QJsonDocument::fromJson(structured).isArray() ? QJsonValue(QJsonDocument::fromJson(structured).array())
                                                            : QJsonValue(QJsonDocument::fromJson(structured).object());
        m_cloud.fake.setToolResult(u"list_checkpoints"_s, SheetCloud::result(u"listed"_s, value));
        QPointer<CheckpointsSheet> sheet = open();
        QCOMPARE(rowTexts(sheet->list()), rows);
        // A malformed listing is treated as an empty or partial one, not as an error, so no status
        // is set.
        QVERIFY(!sheet->status());
        delete sheet;
    }

    // The name goes out as typed; blank names keep Save disabled; afterwards the field is
    // empty, the service's text stands in the status line and the list shows the new one.
    void createSendsTheNameAsTyped()
    {
        QPointer<CheckpointsSheet> sheet = open();
        QCOMPARE(sheet->list()->rowCount(), 0);
        for (const QString& blank : {u""_s, u"   "_s, u" \t "_s}) {
            sheet->nameField()->setText(blank);
            QVERIFY2(!sheet->saveButton()->isEnabled(), qPrintable(blank));
        }
        sheet->nameField()->setText(u"  Before launch "_s);
        QVERIFY(sheet->saveButton()->isEnabled());
        // Made after open(), so it sees only what the save causes: one settled signal once the new
        // listing is in.
        QSignalSpy settled(sheet.data(), &CheckpointsSheet::settled);
        sheet->saveButton()->click();
        QVERIFY(settled.wait(EventWait::defaultTimeoutMs));
        QCOMPARE(m_cloud.calls(u"create_checkpoint"_s).size(), 1);
        QCOMPARE(m_cloud.calls(u"create_checkpoint"_s).first().value(u"name"_s), u"  Before launch "_s);
        QCOMPARE(sheet->nameField()->text(), QString());
        QCOMPARE(sheet->status(), u"Checkpoint “  Before launch ” created."_s);
        QCOMPARE(rowTexts(sheet->list()).size(), 1);
        // Only the start is compared, as the time after the dot comes from the service. The two
        // spaces before the bar are the name's own trailing one and the one in the separator.
        QVERIFY(rowTexts(sheet->list()).first().startsWith(u"  Before launch  | 2 files · "_s));

        // A failure keeps the name and says why.
        m_cloud.fake.setToolResult(u"create_checkpoint"_s, SheetCloud::failure(u"Out of checkpoints."_s));
        sheet->nameField()->setText(u"Again"_s);
        sheet->saveButton()->click();
        QVERIFY(settled.wait(EventWait::defaultTimeoutMs));
        QCOMPARE(sheet->status(), u"Out of checkpoints."_s);
        QCOMPARE(sheet->nameField()->text(), u"Again"_s);
        QCOMPARE(sheet->list()->rowCount(), 1);
        delete sheet;
    }

    // Return belongs to "Done": in the name field it closes the sheet and creates nothing.
    void returnInTheNameFieldCloses()
    {
        QPointer<CheckpointsSheet> sheet = open();
        sheet->nameField()->setFocus();
        QTest::keyClicks(sheet->nameField(), u"Nightly"_s);
        QTest::keyClick(sheet->nameField(), Qt::Key_Return);
        // The QPointer turns null when the closed sheet is destroyed, so this test has nothing to
        // delete.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        // Leaves time for a call sent by mistake to reach the service; a count taken at once could
        // be zero just because it came too early.
        QTest::qWait(200);
        QCOMPARE(m_cloud.callCount(u"create_checkpoint"_s), 0);
    }

    // Goes through cancel, accept and refusal on one sheet, so the restore counter reads 0, then
    // 1, and stays at 1.
    void restoreAsksFirst()
    {
        addCheckpoint(u"cp1"_s, u"Before"_s);
        QPointer<CheckpointsSheet> sheet = open();
        QCOMPARE(sheet->list()->rowCount(), 1);
        // The number of listings so far, to show later that a restore adds exactly one.
        const qsizetype listings = m_cloud.callCount(u"list_checkpoints"_s);

        // Cancel sends nothing.
        sheet->restoreButton(0)->click();
        AlertBox* alert = alertOver(sheet);
        QVERIFY(alert);
        QCOMPARE(alert->text(), u"Restore this checkpoint?"_s);
        QCOMPARE(alert->buttonAt(0)->text(), u"Restore"_s);
        alert->buttonAt(1)->click();
        // The first alert must be gone before the next click, or alertOver() could find the old
        // one again.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->findChild<AlertBox*>(), EventWait::defaultTimeoutMs);
        QTest::qWait(200);
        QCOMPARE(m_cloud.callCount(u"restore_checkpoint"_s), 0);
        QCOMPARE(m_restored, 0);

        // Restore calls once, reports once and lists again.
        QSignalSpy settled(sheet.data(), &CheckpointsSheet::settled);
        sheet->restoreButton(0)->click();
        alert = alertOver(sheet);
        QVERIFY(alert);
        alert->buttonAt(0)->click();
        QVERIFY(settled.wait(EventWait::defaultTimeoutMs));
        QCOMPARE(m_cloud.calls(u"restore_checkpoint"_s).size(), 1);
        QCOMPARE(m_cloud.calls(u"restore_checkpoint"_s).first().value(u"checkpoint_id"_s), u"cp1"_s);
        QCOMPARE(m_restored, 1);
        QCOMPARE(sheet->status(), u"Restored “Before”."_s);
        QCOMPARE(m_cloud.callCount(u"list_checkpoints"_s), listings + 1);

        // A refused restore says why and reports nothing.
        m_cloud.fake.setToolResult(u"restore_checkpoint"_s, SheetCloud::failure(u"Checkpoint not found."_s));
        sheet->restoreButton(0)->click();
        alert = alertOver(sheet);
        QVERIFY(alert);
        alert->buttonAt(0)->click();
        QVERIFY(settled.wait(EventWait::defaultTimeoutMs));
        QCOMPARE(sheet->status(), u"Checkpoint not found."_s);
        QCOMPARE(m_restored, 1);
        delete sheet;
    }

    // A failed listing says why in the status line and keeps the rows it had.
    void failedListKeepsRows()
    {
        // The save itself succeeds and only the listing after it fails, because the failure is set
        // once the sheet is open. The service then holds two checkpoints while the sheet still
        // shows one, and the listing's error takes the place of the save's message.
        addCheckpoint(u"cp1"_s, u"Before"_s);
        QPointer<CheckpointsSheet> sheet = open();
        QCOMPARE(sheet->list()->rowCount(), 1);
        m_cloud.fake.setToolResult(u"list_checkpoints"_s, SheetCloud::failure(u"Listing failed."_s));
        QSignalSpy settled(sheet.data(), &CheckpointsSheet::settled);
        sheet->nameField()->setText(u"Next"_s);
        sheet->saveButton()->click();
        QVERIFY(settled.wait(EventWait::defaultTimeoutMs));
        QCOMPARE(sheet->status(), u"Listing failed."_s);
        QCOMPARE(sheet->list()->rowCount(), 1);
        delete sheet;
    }
};

QM_TEST(CheckpointsSheetTest)
#include "checkpointssheet.moc"
