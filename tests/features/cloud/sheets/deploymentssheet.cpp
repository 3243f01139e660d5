/*
 * Checks the deployments sheet against a fake cloud service: how a status word becomes a symbol
 * and a colour, how a reply becomes rows and Open buttons, and what shows during loading and after
 * a failure. A test prepares the fake's answer first, then presents the sheet, waits for its
 * loaded signal and reads the widgets back. The fake is shared by the tests and reset before each
 * run, while relative times count from a clock fixed for the whole class.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "RecordingLauncher.h"
#include "SheetCloud.h"
#include "SheetRows.h"

#include "features/window/RelativeDate.h"
#include "features/cloud/sheets/DeploymentsSheet.h"
#include "shared/components/ErrorCard.h"
#include "shared/components/Spinner.h"
#include "shared/theme/Theme.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class DeploymentsSheetTest : public QObject {
    Q_OBJECT

    SheetCloud m_cloud;

    // The spy is connected before present(), so a quick reply is not missed. A timeout only logs a
    // warning and still returns the sheet, which leaves the verdict to the caller's comparisons.
    // The caller deletes the sheet.
    DeploymentsSheet* open()
    {
        auto* sheet = new DeploymentsSheet(*m_cloud.client, u"p1"_s);
        QSignalSpy loaded(sheet, &DeploymentsSheet::loaded);
        sheet->present();
        if (!loaded.wait(EventWait::defaultTimeoutMs))
            qWarning("the deployments did not load");
        return sheet;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_cloud.start());
        // Relative times need a fixed "now" of 06:00 UTC. The created_at 07:04:05.123+02:00 in
        // listReplies_data is 05:04:05.123 UTC, a little under 56 minutes earlier, and shows as
        // "55 min. ago": the offset counts and the minutes are cut, not rounded.
        RelativeDate::setClock([] { return QDateTime(QDate(2026, 1, 2), QTime(6, 0), Qt::UTC); });
    }
    // The clock is set on the class, not on an object, so it would outlive this test unless it is
    // replaced here.
    void cleanupTestCase() { RelativeDate::setClock({}); }
    void init() { m_cloud.reset(); }

    void states_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("symbol");
        const QString check = u"checkmark.circle.fill"_s, cross = u"xmark.circle.fill"_s, clock = u"clock"_s;
        QTest::newRow("READY") << u"READY"_s << check;
        QTest::newRow("Success") << u"Success"_s << check;
        QTest::newRow("Build_Error") << u"Build_Error"_s << cross;
        QTest::newRow("FAILED") << u"FAILED"_s << cross;
        QTest::newRow("Queued") << u"Queued"_s << clock;
        QTest::newRow("building") << u"building"_s << clock;
        QTest::newRow("empty") << QString() << clock;
        // The match ignores case but not spaces: "ready " is no known word and falls back to the
        // clock, as the empty status does.
        QTest::newRow("ready with a space") << u"ready "_s << clock;
    }
    void states()
    {
        QFETCH(QString, status);
        QFETCH(QString, symbol);
        const DeploymentsSheet::State state = DeploymentsSheet::stateOf(status);
        QCOMPARE(DeploymentsSheet::symbol(state), symbol);
        // The colour is derived from the symbol column, so a data row needs no third value: clock
        // gives warning, cross gives removed, and what is left, the check mark, gives added.
        const ThemeColor expected = symbol == u"clock"_s ? Theme::warning
            : symbol == u"xmark.circle.fill"_s          ? Theme::removed
                                                        : Theme::added;
        QVERIFY(DeploymentsSheet::color(state) == expected);
    }

    // Rows as "environment · status | created_at", with or without an Open link.
    void listReplies_data()
    {
        QTest::addColumn<QByteArray>("structured");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QList<bool>>("links");

        QTest::newRow("no deployments key") << QByteArray("{}") << QStringList() << QList<bool>();
        QTest::newRow("deployments not an array") << QByteArray(R"({"deployments":true})") << QStringList()
                                                  << QList<bool>();
        // An object without members still makes a row. Both halves around the bar are empty, and
        // the " · " is left out when there is nothing to join.
        QTest::newRow("an empty object") << QByteArray(R"({"deployments":[{}]})") << QStringList{u" | "_s}
                                         << QList<bool>{false};
        // Numbers count as missing members; they are not turned into text, so environment 1 does
        // not show as "1".
        QTest::newRow("members of other types")
            << QByteArray(R"({"deployments":[{"environment":1,"status":2,"created_at":3,"url":4}]})")
            << QStringList{u" | "_s} << QList<bool>{false};
        // A created_at that is no date, such as "3 hours ago", is shown as it came, and a missing
        // one leaves the half after the bar empty. The https address gets a button; the javascript
        // and ftp ones and the plain text do not.
        QTest::newRow("states in words, times relative, links")
            << QByteArray(R"({"deployments":[)"
                          R"({"environment":"production","status":"READY","created_at":"3 hours ago","url":"https://a.example"},)"
                          R"({"environment":"preview","status":"building","created_at":"2026-01-02T07:04:05.123+02:00","url":"javascript:void 0"},)"
                          R"({"environment":"preview","status":"error","url":"ftp://files.example/x"},)"
                          R"({"environment":"preview","status":"error","url":"not a url"}]})")
            << QStringList{u"production · Ready | 3 hours ago"_s, u"preview · Building | 55 min. ago"_s,
                           u"preview · Error | "_s, u"preview · Error | "_s}
            << QList<bool>{true, false, false, false};
    }
    void listReplies()
    {
        QFETCH(QByteArray, structured);
        QFETCH(QStringList, rows);
        QFETCH(QList<bool>, links);
        // The answer has to be in place before open(), because presenting the sheet starts the
        // request.
        m_cloud.fake.setToolResult(u"list_deployments"_s,
                                   SheetCloud::result(u"listed"_s, QJsonDocument::fromJson(structured).object()));
        QPointer<DeploymentsSheet> sheet = open();
        QCOMPARE(rowTexts(sheet->list()), rows);
        // openButton() gives null for a row without a link, which turns the buttons into a list of
        // Booleans to compare.
        QList<bool> shown;
        for (int i = 0; i < sheet->list()->rowCount(); ++i)
            shown.append(sheet->openButton(i) != nullptr);
        QCOMPARE(shown, links);
        QCOMPARE(sheet->emptyText()->isVisible(), rows.isEmpty());
        QVERIFY(sheet->list()->isVisible());
        QVERIFY(!sheet->status());
        delete sheet;
    }

    // A spinner until the reply; a failure shows the empty text with the reason below.
    void spinnerThenFailure()
    {
        m_cloud.fake.setToolResult(u"list_deployments"_s, SheetCloud::failure(u"Vercel is not connected."_s));
        m_cloud.fake.holdNext(u"list_deployments"_s);
        // Built by hand because open() would wait for a loaded signal that cannot come while the
        // reply is held.
        QPointer<DeploymentsSheet> sheet = new DeploymentsSheet(*m_cloud.client, u"p1"_s);
        sheet->present();
        // Once the fake holds the call, the request is under way and the loading state can be
        // examined without a race.
        QTRY_COMPARE_WITH_TIMEOUT(m_cloud.fake.heldCount(), 1, EventWait::defaultTimeoutMs);
        QVERIFY(sheet->spinner()->isVisible());
        QVERIFY(!sheet->emptyText()->isVisible());
        QVERIFY(!sheet->deployments());
        QSignalSpy loaded(sheet.data(), &DeploymentsSheet::loaded);
        m_cloud.fake.release();
        QVERIFY(loaded.wait(EventWait::defaultTimeoutMs));
        QVERIFY(!sheet->spinner()->isVisible());
        QVERIFY(sheet->emptyText()->isVisible());
        QCOMPARE(sheet->status(), u"Vercel is not connected."_s);
        QVERIFY(sheet->errorCard()->isVisible());
        QCOMPARE(sheet->errorCard()->heading(), u"Couldn't load the deployments."_s);
        QCOMPARE(sheet->errorCard()->text(), u"Vercel is not connected."_s);
        delete sheet;
    }

    // "Open" hands the address to the desktop's browser.
    void openGoesToTheBrowser()
    {
        // Has to exist before the click so that the launch is recorded.
        RecordingLauncher launcher;
        QPointer<DeploymentsSheet> sheet = open();
        // No answer is set here, so this row comes from the fake's own data. It also proves that
        // row 0 exists before its button is used.
        QCOMPARE(rowTexts(sheet->list()), QStringList{u"production · Ready | 2 hr. ago"_s});
        sheet->openButton(0)->click();
        QCOMPARE(launcher.launches.size(), 1);
        QCOMPARE(launcher.launches.first().arguments.last(), u"https://p1.fake-cloud.test"_s);
        delete sheet;
    }
};

QM_TEST(DeploymentsSheetTest)
#include "deploymentssheet.moc"
