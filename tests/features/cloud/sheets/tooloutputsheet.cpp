/*
 * Checks the sheet that makes a single tool call on opening and shows its reply as Markdown or as
 * an error. The tests hold the reply at the service to look at the waiting state or to close the
 * sheet early, then release it and see what happens. A hold has to be set before the sheet is
 * opened, since the call goes out without a click.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "SheetCloud.h"

#include "features/cloud/sheets/MarkdownCard.h"
#include "features/cloud/sheets/ToolOutputSheet.h"

#include "shared/components/ErrorCard.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

class ToolOutputSheetTest : public QObject {
    Q_OBJECT

    SheetCloud m_cloud;

    // The caller keeps the sheet in a QPointer and closes or deletes it, as no parent is given to
    // do so.
    ToolOutputSheet* open()
    {
        auto* sheet = new ToolOutputSheet(*m_cloud.client, u"Dependency check"_s,
                                          CloudTools::checkVulnerabilities(u"p1"_s));
        sheet->present();
        return sheet;
    }

private slots:
    void initTestCase() { QVERIFY(m_cloud.start()); }
    void init() { m_cloud.reset(); }

    // What the card shows for each reply: the text as Markdown, and a fixed line for an
    // empty text; a failure goes on the error card under what failed, in words.
    void replies_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("output");
        // A null string here means that no output card is expected, and it sends the row down the
        // error branch of the test.
        QTest::addColumn<QString>("shown");

        QTest::newRow("text") << SheetCloud::result(u"## Dependencies\n\nAll clear."_s) << u"## Dependencies\n\nAll clear."_s
                              << u"## Dependencies\n\nAll clear."_s;
        // The output stays empty while the card shows a fixed line, so the stored text and the
        // displayed text are compared separately.
        QTest::newRow("empty text") << SheetCloud::result(QString()) << QString() << u"Nothing to show."_s;
        QJsonObject noContent;
        // A reply of the wrong shape is treated like an empty text, not like a failure.
        noContent.insert(u"content"_s, u"not a list"_s);
        QTest::newRow("content not an array") << noContent << QString() << u"Nothing to show."_s;
        QTest::newRow("failure") << SheetCloud::failure(u"The audit service is down."_s)
                                 << u"The audit service is down."_s << QString();
    }
    void replies()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, output);
        QFETCH(QString, shown);
        m_cloud.fake.setToolResult(u"check_vulnerabilities"_s, reply);
        m_cloud.fake.holdNext(u"check_vulnerabilities"_s);
        QPointer<ToolOutputSheet> sheet = open();
        // Once the service holds the call, the sheet must be waiting, so the three checks below
        // can't race with the reply.
        QTRY_COMPARE_WITH_TIMEOUT(m_cloud.fake.heldCount(), 1, EventWait::defaultTimeoutMs);
        QVERIFY(sheet->waitingRow()->isVisible());
        QVERIFY(!sheet->outputCard()->isVisible());
        QVERIFY(!sheet->output());

        m_cloud.fake.release();
        // Tests whether an output is present, not whether it has text, so the wait ends for the
        // empty replies too.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->output(), EventWait::defaultTimeoutMs);
        QCOMPARE(*sheet->output(), output);
        QVERIFY(!sheet->waitingRow()->isVisible());
        // isNull(), not isEmpty(): only the failure row leaves this column null.
        if (shown.isNull()) {
            QVERIFY(!sheet->outputCard()->isVisible());
            QVERIFY(sheet->errorCard()->isVisible());
            QCOMPARE(sheet->errorCard()->heading(), u"Couldn't check the dependencies."_s);
            // For a failure, output() returns the error message, the same text that the card
            // shows.
            QCOMPARE(sheet->errorCard()->text(), output);
        } else {
            QCOMPARE(sheet->outputCard()->markdown(), shown);
            QVERIFY(sheet->outputCard()->isVisible());
            QVERIFY(!sheet->errorCard()->isVisible());
        }

        // Return presses "Done".
        QTest::keyClick(sheet, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
    }

    // The call goes out with the sheet's arguments; a reply after the sheet closed is dropped.
    void replyAfterClosingIsDropped()
    {
        m_cloud.fake.holdNext(u"check_vulnerabilities"_s);
        QPointer<ToolOutputSheet> sheet = open();
        QTRY_COMPARE_WITH_TIMEOUT(m_cloud.fake.heldCount(), 1, EventWait::defaultTimeoutMs);
        // Comparing the whole list proves that there was exactly one call and that it carried no
        // argument besides project_id.
        QCOMPARE(m_cloud.calls(u"check_vulnerabilities"_s), (QList<QJsonObject>{SheetCloud::under(u"project_id"_s, u"p1"_s)}));
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        // Released only after the sheet is gone, so a reply handler that still used it would touch
        // freed memory here.
        m_cloud.fake.release();
        // The next call on the same client is answered, so the held reply was read and dropped.
        QPointer<ToolOutputSheet> next = open();
        QTRY_VERIFY_WITH_TIMEOUT(next->output(), EventWait::defaultTimeoutMs);
        // The hold covered one call only, so this second sheet gets the service's own answer.
        QVERIFY(next->output()->contains(u"No known vulnerabilities."_s));
        delete next;
    }
};

QM_TEST(ToolOutputSheetTest)
#include "tooloutputsheet.moc"
