/*
 * Runs the search sheet against a scripted cloud service and checks what it sends, lists and
 * reports. A test may set the reply first, then opens the sheet on project p1, starts a search by
 * click or Return, and waits for the searched signal before it reads rows, status or error card.
 * The service is started once for the class; its state and the recorded paths are cleared before
 * each test function and each data row. Replies arrive through the event loop, so results read
 * straight after a click would still be the old ones.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "SheetCloud.h"
#include "SheetRows.h"

#include "features/cloud/sheets/SearchSheet.h"
#include "shared/components/ErrorCard.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class SearchSheetTest : public QObject {
    Q_OBJECT

    SheetCloud m_cloud;
    // Paths passed to the sheet's callback, in order and with duplicates kept, so comparing the
    // whole list also proves that a hit was opened just once.
    QStringList m_opened;

    SearchSheet* open()
    {
        // No parent is given, so each test must end the sheet's life: it either deletes it or
        // closes it and waits for its QPointer to turn null.
        auto* sheet = new SearchSheet(*m_cloud.client, u"p1"_s, [this](QString path) { m_opened.append(path); });
        sheet->present();
        return sheet;
    }

    // Replaces the query, clicks the button and returns whether searched arrived in time. A failed
    // search counts as arrived too. A blank query would leave the button disabled, so the click
    // would do nothing and the wait would time out with false.
    static bool search(SearchSheet* sheet, const QString& query)
    {
        sheet->queryField()->setText(query);
        QSignalSpy searched(sheet, &SearchSheet::searched);
        sheet->searchButton()->click();
        // wait() counts only signals that come after it is called, so this holds as long as the
        // reply isn't handled inside click() itself.
        return searched.wait(EventWait::defaultTimeoutMs);
    }

private slots:
    void initTestCase() { QVERIFY(m_cloud.start()); }
    void init()
    {
        m_cloud.reset();
        m_opened.clear();
    }

    // Rows as "path:line | snippet", and the status line, for replies of every shape.
    void replies_data()
    {
        // An empty byte array means a reply with no structured content at all, while "{}" is an
        // object that merely lacks the key.
        QTest::addColumn<QByteArray>("structured");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("status");

        // Marks a status that isn't set, so that the expected value can be a plain string column
        // although status() is optional.
        const QString none = u"(none)"_s;
        const QString truncated = u"Showing the first matches; narrow the search for more."_s;
        QTest::newRow("no structured content") << QByteArray() << QStringList() << u"No matches."_s;
        QTest::newRow("no matches key") << QByteArray("{}") << QStringList() << u"No matches."_s;
        QTest::newRow("matches not an array") << QByteArray(R"({"matches":"a.txt"})") << QStringList()
                                              << u"No matches."_s;
        // Having no hits outranks the truncated flag: advice to narrow the search would make no
        // sense here.
        QTest::newRow("empty and truncated") << QByteArray(R"({"matches":[],"truncated":true})") << QStringList()
                                             << u"No matches."_s;
        // A match is listed even when its members are missing. Path and snippet become empty and
        // the line becomes 0, which gives ":0 | ".
        QTest::newRow("an empty object") << QByteArray(R"({"matches":[{}]})") << QStringList{u":0 | "_s} << none;
        QTest::newRow("members of other types")
            << QByteArray(R"({"matches":[{"path":3,"line":"7","snippet":["x"]}]})") << QStringList{u":0 | "_s} << none;
        // 2.5 is not cut to 2. The expected line is 0, which is what QJsonValue::toInt() yields
        // for a number that isn't whole.
        QTest::newRow("a fraction of a line") << QByteArray(R"({"matches":[{"path":"a.js","line":2.5,"snippet":"x"}]})")
                                              << QStringList{u"a.js:0 | x"_s} << none;
        QTest::newRow("truncated") << QByteArray(R"({"matches":[{"path":"a.js","line":4,"snippet":"let a"}],"truncated":true})")
                                   << QStringList{u"a.js:4 | let a"_s} << truncated;
        // Only the JSON value true counts as truncated; the text "true" here and the number 1 in
        // the next row leave the status unset.
        QTest::newRow("truncated as text") << QByteArray(R"({"matches":[{"path":"a.js","line":4}],"truncated":"true"})")
                                           << QStringList{u"a.js:4 | "_s} << none;
        QTest::newRow("truncated as one") << QByteArray(R"({"matches":[{"path":"a.js","line":4}],"truncated":1})")
                                          << QStringList{u"a.js:4 | "_s} << none;
        QTest::newRow("truncated false") << QByteArray(R"({"matches":[{"path":"a.js","line":4}],"truncated":false})")
                                         << QStringList{u"a.js:4 | "_s} << none;
        QTest::newRow("markup stays text")
            << QByteArray(R"({"matches":[{"path":"<b>x</b>.html","line":1,"snippet":"<img src=x>"}]})")
            << QStringList{u"<b>x</b>.html:1 | <img src=x>"_s} << none;
    }
    void replies()
    {
        QFETCH(QByteArray, structured);
        QFETCH(QStringList, rows);
        QFETCH(QString, status);
        // Without this case the first row would send an empty object, the same as the "{}" row,
        // and a missing value would go untested.
        const QJsonValue value = structured.isEmpty() ? QJsonValue(QJsonValue::Undefined)
                                                      : QJsonValue(QJsonDocument::fromJson(structured).object());
        m_cloud.fake.setToolResult(u"search_files"_s, SheetCloud::result(u"searched"_s, value));
        QPointer<SearchSheet> sheet = open();
        // An earlier message is replaced or cleared by every search.
        sheet->setStatus(u"earlier"_s);
        QVERIFY(search(sheet, u"x"_s));
        QCOMPARE(rowTexts(sheet->list()), rows);
        QCOMPARE(sheet->status().value_or(u"(none)"_s), status);
        delete sheet;
    }

    // The query goes out as typed; the button waits for text and for the running search,
    // while Return in the field searches regardless.
    void queryAndReturn()
    {
        QPointer<SearchSheet> sheet = open();
        QVERIFY(sheet->actionButton()->isDefault());
        QVERIFY(!sheet->searchButton()->isEnabled());
        sheet->queryField()->setText(u" \t "_s);
        // A space and a tab count as no text for the button, though Return below sends them
        // unchanged.
        QVERIFY(!sheet->searchButton()->isEnabled());

        sheet->queryField()->setFocus();
        // One spy serves all the waits in this test, since each wait() looks only for a signal
        // newer than its own start.
        QSignalSpy searched(sheet.data(), &SearchSheet::searched);
        QTest::keyClick(sheet->queryField(), Qt::Key_Return);
        QVERIFY(searched.wait(EventWait::defaultTimeoutMs));
        QCOMPARE(m_cloud.calls(u"search_files"_s).last().value(u"query"_s), u" \t "_s);
        QCOMPARE(sheet->status(), u"No matches."_s);
        QVERIFY(sheet->isVisible());

        // Holds back the reply to the next search, so the sheet stays in its running state while
        // the button and Return are checked.
        m_cloud.fake.holdNext(u"search_files"_s);
        sheet->queryField()->setText(u"console"_s);
        QVERIFY(sheet->searchButton()->isEnabled());
        sheet->searchButton()->click();
        QVERIFY(!sheet->searchButton()->isEnabled());
        // The clicked request must have reached the service before Return is pressed. Otherwise
        // the second request could be the one held, and the order of calls checked below would not
        // be certain.
        QTRY_COMPARE_WITH_TIMEOUT(m_cloud.fake.heldCount(), 1, EventWait::defaultTimeoutMs);
        QTest::keyClick(sheet->queryField(), Qt::Key_Return);
        QVERIFY(searched.wait(EventWait::defaultTimeoutMs));
        // Three calls: the blank query, the clicked "console" and the Return pressed while that
        // one was held. Index 1 below is therefore the clicked one.
        QCOMPARE(m_cloud.callCount(u"search_files"_s), 3);
        QCOMPARE(m_cloud.calls(u"search_files"_s).at(1).value(u"query"_s), u"console"_s);
        QCOMPARE(rowTexts(sheet->list()), (QStringList{u"app.js:1 | console.log('hello');"_s}));
        // The overtaken search still reports back when its reply is let go, and after that the
        // button is enabled again.
        m_cloud.fake.release();
        QVERIFY(searched.wait(EventWait::defaultTimeoutMs));
        QVERIFY(sheet->searchButton()->isEnabled());

        // Escape closes; Return in the field never did, though "Done" is the default.
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        QVERIFY(m_opened.isEmpty());
    }

    // A click on a hit opens its path once and closes; a hit without a path does nothing.
    void clickingAHit()
    {
        m_cloud.fake.setToolResult(
            u"search_files"_s,
            SheetCloud::result(u"2 matches"_s, QJsonDocument::fromJson(R"({"matches":[{"line":3},{"path":"src/app.ts","line":9}]})").object()));
        QPointer<SearchSheet> sheet = open();
        QVERIFY(search(sheet, u"app"_s));
        QCOMPARE(sheet->list()->rowCount(), 2);
        QTest::mouseClick(sheet->list()->rows().at(0), Qt::LeftButton);
        // There is no signal for something that doesn't happen, so the test gives a wrong close or
        // callback time to show before it checks.
        QTest::qWait(100);
        QVERIFY(sheet);
        QVERIFY(m_opened.isEmpty());
        QTest::mouseClick(sheet->list()->rows().at(1), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        QCOMPARE(m_opened, QStringList{u"src/app.ts"_s});
    }

    // The query goes out with its spaces; a failed search says why and keeps the earlier hits.
    void failureKeepsHits()
    {
        QPointer<SearchSheet> sheet = open();
        QVERIFY(search(sheet, u" console"_s));
        QCOMPARE(m_cloud.calls(u"search_files"_s).last().value(u"query"_s), u" console"_s);
        QCOMPARE(sheet->list()->rowCount(), 0);
        QVERIFY(search(sheet, u"hello"_s));
        // Two hits form the baseline: the failure below must leave this count as it is.
        QCOMPARE(sheet->list()->rowCount(), 2);
        m_cloud.fake.setToolResult(u"search_files"_s, SheetCloud::failure(u"Search is down."_s));
        QVERIFY(search(sheet, u"other"_s));
        QCOMPARE(sheet->status(), u"Search is down."_s);
        QVERIFY(sheet->errorCard()->isVisible());
        QCOMPARE(sheet->errorCard()->heading(), u"Couldn't search the project."_s);
        QCOMPARE(sheet->errorCard()->text(), u"Search is down."_s);
        // status() still returns the failure text although the status line is hidden; the error
        // card shows it instead.
        QVERIFY(!sheet->statusLine()->isVisible());
        QCOMPARE(sheet->list()->rowCount(), 2);
        // The next search that comes back replaces the failure.
        m_cloud.fake.setToolResult(u"search_files"_s, SheetCloud::result(QString(), QJsonObject()));
        QVERIFY(search(sheet, u"again"_s));
        QVERIFY(!sheet->errorCard()->isVisible());
        QCOMPARE(sheet->status(), u"No matches."_s);
        delete sheet;
    }
};

QM_TEST(SearchSheetTest)
#include "searchsheet.moc"
