/*
 * Checks the file history sheet against a fake cloud service: the list of versions, the field that
 * takes a version number, the preview and the way a version is handed back. Opening the sheet
 * makes one get_file_history call for the list, and Show makes another that carries the version.
 * The text leaves the sheet through a callback given at construction, which these tests collect in
 * a member. Tests that end with the sheet closing itself watch a QPointer become null instead of
 * deleting it.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "SheetCloud.h"

#include "features/cloud/sheets/FileHistorySheet.h"
#include "features/cloud/sheets/MarkdownCard.h"
#include "shared/markdown/CodeBlock.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class FileHistorySheetTest : public QObject {
    Q_OBJECT

    SheetCloud m_cloud;
    // Texts the sheet has handed back through its callback, in order. It is cleared before each
    // test because the test object is shared.
    QStringList m_restored;

    // The callback captures this, so the sheet must not outlive the test object. A list that does
    // not arrive only logs a warning.
    FileHistorySheet* open(const QString& path = u"app.js"_s)
    {
        auto* sheet = new FileHistorySheet(*m_cloud.client, u"p1"_s, path, [this](QString text) {
            m_restored.append(text);
        });
        QSignalSpy listed(sheet, &FileHistorySheet::listChanged);
        sheet->present();
        if (!listed.wait(EventWait::defaultTimeoutMs))
            qWarning("the history list did not load");
        return sheet;
    }

    // Shows the typed version and waits for the answer.
    static bool showVersion(FileHistorySheet* sheet, const QString& version)
    {
        // The text goes in first because it enables the button, and click() does nothing on a
        // disabled one. For text that is no whole number the wait therefore runs out and the
        // result is false.
        sheet->versionField()->setText(version);
        QSignalSpy settled(sheet, &FileHistorySheet::previewSettled);
        sheet->showButton()->click();
        return settled.wait(EventWait::defaultTimeoutMs);
    }

private slots:
    void initTestCase() { QVERIFY(m_cloud.start()); }
    void init()
    {
        m_cloud.reset();
        m_restored.clear();
    }

    void listReplies_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text") << SheetCloud::result(u"- Version 2\n- Version 1"_s) << u"- Version 2\n- Version 1"_s;
        // An empty answer leaves the loading text in place rather than a blank card.
        QTest::newRow("empty text keeps loading") << SheetCloud::result(QString()) << u"Loading…"_s;
        // The card shows a fixed sentence; the service's own reason does not appear in it.
        QTest::newRow("failure") << SheetCloud::failure(u"File not found: app.js"_s) << u"Couldn't load history."_s;
    }
    void listReplies()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, shown);
        m_cloud.fake.setToolResult(u"get_file_history"_s, reply);
        QPointer<FileHistorySheet> sheet = open(u"src/app.js"_s);
        // The title takes only the last part of the path: "src/app.js" becomes "app.js".
        QCOMPARE(sheet->titleLabel()->text(), u"History of app.js"_s);
        QCOMPARE(sheet->listCard()->markdown(), shown);
        delete sheet;
    }

    // Show is enabled only for a whole number: an optional sign and ASCII digits within
    // 64 bits, nothing around them. The number goes out as a JSON integer.
    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<qint64>("sent");

        QTest::newRow("empty") << u""_s << false << qint64(0);
        QTest::newRow("letters") << u"abc"_s << false << qint64(0);
        QTest::newRow("trailing letter") << u"12a"_s << false << qint64(0);
        QTest::newRow("leading space") << u" 12"_s << false << qint64(0);
        QTest::newRow("trailing space") << u"12 "_s << false << qint64(0);
        QTest::newRow("sign alone") << u"-"_s << false << qint64(0);
        QTest::newRow("fraction") << u"1.5"_s << false << qint64(0);
        // These are Arabic-Indic digits. Unicode classes them as digits, so a check based on that
        // class would let them through.
        QTest::newRow("other digits") << u"١٢"_s << false << qint64(0);
        QTest::newRow("one past the largest") << u"9223372036854775808"_s << false << qint64(0);
        QTest::newRow("one past the smallest") << u"-9223372036854775809"_s << false << qint64(0);
        QTest::newRow("plain") << u"1"_s << true << qint64(1);
        QTest::newRow("plus") << u"+12"_s << true << qint64(12);
        QTest::newRow("minus") << u"-3"_s << true << qint64(-3);
        QTest::newRow("leading zeros") << u"007"_s << true << qint64(7);
        // This is 2^32 + 1, which would turn into 1 if it were cut to 32 bits on the way.
        QTest::newRow("past 32 bits") << u"4294967297"_s << true << qint64(4294967297);
        // A double cannot hold 2^63 - 1 exactly and would round it up to 2^63, so this row fails
        // if the number passes through floating point.
        QTest::newRow("the largest") << u"9223372036854775807"_s << true << std::numeric_limits<qint64>::max();
    }
    void wholeNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        QFETCH(qint64, sent);
        QPointer<FileHistorySheet> sheet = open();
        sheet->versionField()->setText(typed);
        QCOMPARE(sheet->showButton()->isEnabled(), enabled);
        // Rows that leave the button disabled stop here; their sent value of 0 is not compared.
        if (enabled) {
            QVERIFY(showVersion(sheet, typed));
            const QList<QJsonObject> calls = m_cloud.calls(u"get_file_history"_s);
            // One call for the list at opening and one for Show.
            QCOMPARE(calls.size(), 2);
            const QJsonValue version = calls.last().value(u"version"_s);
            // isDouble() is Qt's test for a JSON number of either kind, so it rules out a version
            // sent as text. toInteger() then reads it without loss.
            QVERIFY(version.isDouble());
            QCOMPARE(version.toInteger(), sent);
            QCOMPARE(calls.last().value(u"path"_s), u"app.js"_s);
        }
        delete sheet;
    }

    // A good Show offers the text to the editor; a failed one after it takes that away.
    void showThenFail()
    {
        QPointer<FileHistorySheet> sheet = open(u"index.html"_s);
        QVERIFY(!sheet->loadButton()->isVisible());
        QVERIFY(showVersion(sheet, u"1"_s));
        QCOMPARE(sheet->preview(), u"<h1>Hi</h1>\n"_s);
        QVERIFY(sheet->loadButton()->isVisible());
        QCOMPARE(sheet->loadButton()->toolTip(), u"Puts this version in the editor; press Save to keep it"_s);
        QCOMPARE(sheet->previewBlock()->code(), u"<h1>Hi</h1>\n"_s);
        QCOMPARE(sheet->previewBlock()->title(), u"index.html"_s);
        QVERIFY(sheet->previewBlock()->isVisible());

        // The fake has no version 9. A failure settles the preview as well, so showVersion() still
        // returns true and the cleared state can be checked.
        QVERIFY(showVersion(sheet, u"9"_s));
        QVERIFY(!sheet->preview());
        QVERIFY(!sheet->loadButton()->isVisible());
        QVERIFY(!sheet->previewBlock()->isVisible());

        QVERIFY(showVersion(sheet, u"2"_s));
        sheet->loadButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        // One entry with the text of version 2: the earlier preview of version 1 was shown but not
        // handed over.
        QCOMPARE(m_restored, QStringList{u"<h1>Hello</h1>\n<script src=\"app.js\"></script>\n"_s});
    }

    // Return belongs to "Done": in the version field it closes the sheet and asks for nothing.
    void returnInTheVersionFieldCloses()
    {
        QPointer<FileHistorySheet> sheet = open();
        sheet->versionField()->setFocus();
        QTest::keyClicks(sheet->versionField(), u"1"_s);
        // With Show enabled, Return would have something to trigger if it reached that button.
        QVERIFY(sheet->showButton()->isEnabled());
        QTest::keyClick(sheet->versionField(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        // Gives a stray request time to reach the fake before the calls are counted; the one
        // expected is the list from opening.
        QTest::qWait(200);
        QCOMPARE(m_cloud.callCount(u"get_file_history"_s), 1);
        QVERIFY(m_restored.isEmpty());
    }
};

QM_TEST(FileHistorySheetTest)
#include "filehistorysheet.moc"
