/*
 * Drives the comments sheet against the fake service, opened either for one file or for all files.
 * Tests open a sheet, wait for its first listing, act on it and wait for settled again, then
 * compare rows, button texts and the arguments the service received. The service is reset before
 * each test and then holds an open comment, listed by default, and a resolved one, which shows up
 * only on request; the expected row counts build on these.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "SheetCloud.h"
#include "SheetRows.h"

#include "features/cloud/sheets/CommentsSheet.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class CommentsSheetTest : public QObject {
    Q_OBJECT

    SheetCloud m_cloud;

    // With nullopt the sheet lists the comments of all files, with a path those of that file. A
    // listing that doesn't settle in time only warns, and the caller's checks then fail.
    CommentsSheet* open(std::optional<QString> path)
    {
        auto* sheet = new CommentsSheet(*m_cloud.client, u"p1"_s, std::move(path));
        QSignalSpy settled(sheet, &CommentsSheet::settled);
        sheet->present();
        if (!settled.wait(EventWait::defaultTimeoutMs))
            qWarning("the comments did not load");
        return sheet;
    }

    // The button text of each row in order, which tells its state: "Resolve" on an open comment,
    // "Reopen" on a resolved one.
    static QStringList buttons(CommentsSheet* sheet)
    {
        QStringList out;
        for (int i = 0; i < sheet->list()->rowCount(); ++i)
            out.append(sheet->resolveButton(i)->text());
        return out;
    }

private slots:
    void initTestCase() { QVERIFY(m_cloud.start()); }
    void init() { m_cloud.reset(); }

    void listReplies_data()
    {
        QTest::addColumn<QByteArray>("structured");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("buttons");

        QTest::newRow("no comments key") << QByteArray("{}") << QStringList() << QStringList();
        QTest::newRow("comments not an array") << QByteArray(R"({"comments":{"id":"c1"}})") << QStringList()
                                               << QStringList();
        // A missing path reads as "(deleted file)" and a missing line as 0. The author is empty,
        // so the space after the dot and the one before the bar stand side by side, with an empty
        // body after the bar.
        QTest::newRow("an empty object") << QByteArray(R"({"comments":[{}]})")
                                         << QStringList{u"(deleted file):0 ·  | "_s} << QStringList{u"Resolve"_s};
        // Nothing is converted: the line "4" reads as 0, and the string "true" is not a Boolean,
        // so the comment counts as open.
        QTest::newRow("members of other types")
            << QByteArray(R"({"comments":[{"id":1,"path":2,"line":"4","author":null,"body":5,"resolved":"true"}]})")
            << QStringList{u"(deleted file):0 ·  | "_s} << QStringList{u"Resolve"_s};
        // The bare 7 is skipped without leaving an empty row.
        QTest::newRow("whole comments")
            << QByteArray(R"({"comments":[7,{"id":"c1","path":"a.ts","line":12,"author":"Ada","body":"Why?","resolved":true}]})")
            << QStringList{u"a.ts:12 · Ada | Why?"_s} << QStringList{u"Reopen"_s};
    }
    void listReplies()
    {
        QFETCH(QByteArray, structured);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, buttons);
        m_cloud.fake.setToolResult(u"list_file_comments"_s,
                                   SheetCloud::result(u"listed"_s, QJsonDocument::fromJson(structured).object()));
        QPointer<CommentsSheet> sheet = open(std::nullopt);
        QCOMPARE(rowTexts(sheet->list()), rows);
        // Qualified because the fetched column of the same name hides the helper function here.
        QCOMPARE(CommentsSheetTest::buttons(sheet), buttons);
        delete sheet;
    }

    // For one file: its name in the title and the field, its path in the call. For all:
    // no path sent and no entry row.
    void fileOrAll()
    {
        // A second open comment, on another file than the one the service starts with, so that
        // filtering by path makes a difference.
        m_cloud.fake.model().projects.first().comments.append({u"c9"_s, u"src/app.ts"_s, u"Lin"_s, u"Typo"_s, 3, false});
        QPointer<CommentsSheet> one = open(u"src/app.ts"_s);
        QCOMPARE(one->titleLabel()->text(), u"Comments on app.ts"_s);
        QCOMPARE(one->bodyField()->placeholderText(), u"Add a comment on app.ts"_s);
        QJsonObject expected;
        expected.insert(u"project_id"_s, u"p1"_s);
        expected.insert(u"include_resolved"_s, false);
        expected.insert(u"path"_s, u"src/app.ts"_s);
        // Comparing the whole list shows that there was exactly one call and that it carried no
        // further arguments.
        QCOMPARE(m_cloud.calls(u"list_file_comments"_s), QList<QJsonObject>{expected});
        QCOMPARE(rowTexts(one->list()), QStringList{u"src/app.ts:3 · Lin | Typo"_s});
        delete one;

        QPointer<CommentsSheet> all = open(std::nullopt);
        QCOMPARE(all->titleLabel()->text(), u"All comments"_s);
        QVERIFY(!all->lineField());
        // The entry row is missing altogether, not just its line field.
        QVERIFY(!all->findChild<QLineEdit*>());
        QVERIFY(!m_cloud.calls(u"list_file_comments"_s).last().contains(u"path"_s));
        // The added comment and the open one from the start; the resolved one stays out, as it
        // wasn't asked for.
        QCOMPARE(all->list()->rowCount(), 2);
        delete all;
    }

    // "Show resolved" lists again with a Boolean; a resolved comment is struck through and
    // reopens with false, an open one resolves with true.
    void resolvedComments()
    {
        QPointer<CommentsSheet> sheet = open(std::nullopt);
        QCOMPARE(buttons(sheet), QStringList{u"Resolve"_s});
        QSignalSpy settled(sheet.data(), &CommentsSheet::settled);
        sheet->showResolvedBox()->click();
        QVERIFY(settled.wait(EventWait::defaultTimeoutMs));
        QCOMPARE(m_cloud.calls(u"list_file_comments"_s).last().value(u"include_resolved"_s), QJsonValue(true));
        QCOMPARE(buttons(sheet), (QStringList{u"Resolve"_s, u"Reopen"_s}));
        const QList<QLabel*> labels = sheet->list()->rows().at(1)->findChildren<QLabel*>();
        // The last label in a row holds the comment's body, the part that is struck through.
        QVERIFY(labels.last()->font().strikeOut());
        QVERIFY(!sheet->list()->rows().at(0)->findChildren<QLabel*>().last()->font().strikeOut());

        sheet->resolveButton(1)->click();
        QVERIFY(settled.wait(EventWait::defaultTimeoutMs));
        QCOMPARE(m_cloud.calls(u"resolve_file_comment"_s).last().value(u"resolved"_s), QJsonValue(false));
        QCOMPARE(m_cloud.calls(u"resolve_file_comment"_s).last().value(u"comment_id"_s), u"c2"_s);
        // Both rows are open now, so the second button has changed from "Reopen" to "Resolve".
        QCOMPARE(buttons(sheet), (QStringList{u"Resolve"_s, u"Resolve"_s}));
        sheet->resolveButton(0)->click();
        QVERIFY(settled.wait(EventWait::defaultTimeoutMs));
        QCOMPARE(m_cloud.calls(u"resolve_file_comment"_s).last().value(u"resolved"_s), QJsonValue(true));
        // The comment just resolved stays in the list because "Show resolved" is still on; only
        // its button changes.
        QCOMPARE(buttons(sheet), (QStringList{u"Reopen"_s, u"Resolve"_s}));
        delete sheet;
    }

    // "Comment" wants a whole line number and a body that is not blank; the number goes
    // out as a JSON integer, the body as typed.
    void lineNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<qint64>("sent");
        // Where the button must stay disabled nothing is sent, so the 0 in the last column is
        // never compared.
        QTest::newRow("empty") << u""_s << false << qint64(0);
        QTest::newRow("letters") << u"abc"_s << false << qint64(0);
        QTest::newRow("trailing letter") << u"12a"_s << false << qint64(0);
        // Blanks around the digits are refused, although QString::toLongLong would skip them.
        QTest::newRow("leading space") << u" 12"_s << false << qint64(0);
        QTest::newRow("trailing space") << u"12 "_s << false << qint64(0);
        // The largest qint64 is 9223372036854775807, so this value would overflow and has to be
        // refused.
        QTest::newRow("one past the largest") << u"9223372036854775808"_s << false << qint64(0);
        // A sign is accepted: "+12" goes out as 12, and below zero is allowed too.
        QTest::newRow("plus") << u"+12"_s << true << qint64(12);
        QTest::newRow("minus") << u"-3"_s << true << qint64(-3);
    }
    void lineNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        QFETCH(qint64, sent);
        QPointer<CommentsSheet> sheet = open(u"app.js"_s);
        sheet->lineField()->setText(typed);
        sheet->bodyField()->setText(u" \t "_s);
        // A blank body keeps the button off even when the line number is good; only after the next
        // change does the number alone decide.
        QVERIFY(!sheet->commentButton()->isEnabled());
        sheet->bodyField()->setText(u"  Log less  "_s);
        QCOMPARE(sheet->commentButton()->isEnabled(), enabled);
        if (enabled) {
            QSignalSpy settled(sheet.data(), &CommentsSheet::settled);
            sheet->commentButton()->click();
            QVERIFY(settled.wait(EventWait::defaultTimeoutMs));
            const QJsonObject call = m_cloud.calls(u"add_file_comment"_s).last();
            // JSON values have a single number type in Qt, so isDouble() tells a number from a
            // string; toInteger() then reads it as a whole number.
            QVERIFY(call.value(u"line"_s).isDouble());
            QCOMPARE(call.value(u"line"_s).toInteger(), sent);
            QCOMPARE(call.value(u"body"_s), u"  Log less  "_s);
            QCOMPARE(call.value(u"path"_s), u"app.js"_s);
            QCOMPARE(sheet->status(), u"Comment added."_s);
            QCOMPARE(sheet->bodyField()->text(), QString());
            // Only the body is cleared after a comment is added. The line number stays as typed.
            QCOMPARE(sheet->lineField()->text(), typed);
            // The file's comment from the start plus the new one.
            QCOMPARE(sheet->list()->rowCount(), 2);
        }
        delete sheet;
    }

    // Return belongs to "Done", also in the comment's field.
    void returnInTheBodyCloses()
    {
        QPointer<CommentsSheet> sheet = open(u"app.js"_s);
        // With a good line number and a body the button is enabled, so Return would have something
        // to send if it were wrongly tied to "Comment".
        sheet->lineField()->setText(u"1"_s);
        sheet->bodyField()->setFocus();
        QTest::keyClicks(sheet->bodyField(), u"Hi"_s);
        QTest::keyClick(sheet->bodyField(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        // Time for a mistaken call to arrive before the count is read.
        QTest::qWait(200);
        QCOMPARE(m_cloud.callCount(u"add_file_comment"_s), 0);
    }
};

QM_TEST(CommentsSheetTest)
#include "commentssheet.moc"
