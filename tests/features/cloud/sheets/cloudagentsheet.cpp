/*
 * Checks what the agent sheet shows before, during and after a run_agent call. The fake service
 * can hold a reply back, so a test starts a run, waits until the request is held, looks at the
 * sheet in that state and then releases the reply. Before each test the service, the session and
 * the counter are reset and one plain call is made, so that the session is already open when a run
 * is held.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "SheetCloud.h"

#include "features/cloud/sheets/CloudAgentSheet.h"
#include "features/cloud/sheets/MarkdownCard.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class CloudAgentSheetTest : public QObject {
    Q_OBJECT

    SheetCloud m_cloud;
    // Counts runs of the sheet's callback. It belongs to the test object, so it can still be
    // raised after the sheet is destroyed.
    int m_done = 0;

    // Returns right after present(), as these tests have no first load to wait for. Without a
    // parent the caller deletes the sheet.
    CloudAgentSheet* open(QWidget* parent = nullptr)
    {
        auto* sheet = new CloudAgentSheet(*m_cloud.client, u"p1"_s, [this] { ++m_done; }, parent);
        sheet->present();
        return sheet;
    }

    // Opens the session first, so that holding run_agent holds only the run.
    void warmUp()
    {
        bool done = false;
        // The client and the flag are passed as parameters and not captured: a coroutine copies
        // its parameters into its own frame, while captures stay in the lambda object, which may
        // be gone when the coroutine resumes.
        auto task = [](MCPClient* client, bool* done) -> QCoro::Task<> {
            // Any error still ends in done being set, since the reply itself is of no interest
            // here.
            try {
                co_await client->call(u"list_projects"_s, QJsonObject());
            } catch (...) {
            }
            *done = true;
        };
        task(m_cloud.client.get(), &done);
        QTRY_VERIFY_WITH_TIMEOUT(done, EventWait::defaultTimeoutMs);
    }

private slots:
    void initTestCase() { QVERIFY(m_cloud.start()); }
    void init()
    {
        m_cloud.reset();
        m_done = 0;
        // Has to come after the reset, which would otherwise drop the session just opened.
        warmUp();
    }

    // The instruction goes out as typed; while it runs the field and Run are off and the
    // working row shows; the reply replaces nothing until it arrives.
    void runs()
    {
        QPointer<CloudAgentSheet> sheet = open();
        QVERIFY(!sheet->actionButton()->isEnabled());
        sheet->messageField()->setPlainText(u" \t  "_s);
        QVERIFY(!sheet->actionButton()->isEnabled());
        sheet->messageField()->setPlainText(u"  Add a footer  "_s);
        QVERIFY(sheet->actionButton()->isEnabled());
        QCOMPARE(sheet->cancelButton()->text(), u"Cancel"_s);

        m_cloud.fake.holdNext(u"run_agent"_s);
        sheet->actionButton()->click();
        // A held count of 1 shows that the request has reached the service, so the checks below
        // see a sheet in the middle of its run.
        QTRY_COMPARE_WITH_TIMEOUT(m_cloud.fake.heldCount(), 1, EventWait::defaultTimeoutMs);
        QVERIFY(sheet->isRunning());
        QVERIFY(!sheet->messageField()->isEnabled());
        QVERIFY(!sheet->actionButton()->isEnabled());
        QVERIFY(sheet->workingRow()->isVisible());
        QVERIFY(!sheet->resultCard()->isVisible());
        // Created before release(), so the signal can't be missed. It serves both runs.
        QSignalSpy finished(sheet.data(), &CloudAgentSheet::finished);
        m_cloud.fake.release();
        QVERIFY(finished.wait(EventWait::defaultTimeoutMs));
        QCOMPARE(m_cloud.calls(u"run_agent"_s).first().value(u"message"_s), u"  Add a footer  "_s);
        QCOMPARE(sheet->result(), u"**Agent:** done with “  Add a footer  ”."_s);
        QVERIFY(sheet->resultCard()->isVisible());
        QCOMPARE(sheet->cancelButton()->text(), u"Close"_s);
        QCOMPARE(m_done, 1);
        QVERIFY(sheet->messageField()->isEnabled());
        QCOMPARE(sheet->messageField()->toPlainText(), u"  Add a footer  "_s);

        // A second run keeps the first reply in view until its own arrives: here a failure.
        m_cloud.fake.setToolResult(u"run_agent"_s, SheetCloud::failure(u"Out of credits."_s));
        m_cloud.fake.holdNext(u"run_agent"_s);
        // Plain Return starts a run from the message field, using the text left there by the first
        // one.
        QTest::keyClick(sheet->messageField(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(m_cloud.fake.heldCount(), 1, EventWait::defaultTimeoutMs);
        QCOMPARE(sheet->result(), u"**Agent:** done with “  Add a footer  ”."_s);
        QVERIFY(sheet->resultCard()->isVisible());
        QVERIFY(sheet->workingRow()->isVisible());
        m_cloud.fake.release();
        QVERIFY(finished.wait(EventWait::defaultTimeoutMs));
        QCOMPARE(sheet->result(), u"**Couldn't run the agent:** Out of credits."_s);
        // A failed run ends with finished as well, but doesn't run the callback, so the count
        // stays at 1.
        QCOMPARE(m_done, 1);
        delete sheet;
    }

    // Shift+Return starts a new line instead of running.
    void shiftReturnIsANewLine()
    {
        QPointer<CloudAgentSheet> sheet = open();
        sheet->messageField()->setFocus();
        QTest::keyClicks(sheet->messageField(), u"one"_s);
        QTest::keyClick(sheet->messageField(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(sheet->messageField(), u"two"_s);
        QCOMPARE(sheet->messageField()->toPlainText(), u"one\ntwo"_s);
        // Gives a run started by mistake time to show up in the call count.
        QTest::qWait(100);
        QCOMPARE(m_cloud.callCount(u"run_agent"_s), 0);
        delete sheet;
    }

    // A run outlives its sheet, and the window the sheet was over: it still reports done.
    void runOutlivesTheSheet()
    {
        // Held by a unique_ptr so that the test can destroy the window in the middle of the run.
        auto window = std::make_unique<QWidget>();
        window->show();
        QPointer<CloudAgentSheet> sheet = open(window.get());
        sheet->messageField()->setPlainText(u"Fix the build"_s);
        m_cloud.fake.holdNext(u"run_agent"_s);
        sheet->actionButton()->click();
        // The request must be at the service before Escape closes the sheet; otherwise the test
        // wouldn't show that a started run goes on.
        QTRY_COMPARE_WITH_TIMEOUT(m_cloud.fake.heldCount(), 1, EventWait::defaultTimeoutMs);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        // Sheet and window are both gone before the reply is let go, so the callback can depend on
        // neither.
        window.reset();
        m_cloud.fake.release();
        QTRY_COMPARE_WITH_TIMEOUT(m_done, 1, EventWait::defaultTimeoutMs);
    }
};

QM_TEST(CloudAgentSheetTest)
#include "cloudagentsheet.moc"
