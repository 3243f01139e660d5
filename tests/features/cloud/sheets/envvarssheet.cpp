/*
 * Checks the environment variables sheet against a fake cloud service: masking of secrets,
 * switching between environments, saving and deleting. The tests drive the sheet's own widgets,
 * wait for its settled signal and then compare both the rows shown and the exact arguments that
 * reached the fake. That signal follows listing, saving and deleting alike, so a test creates its
 * spy before the action it waits for. The fake keeps its variables and its record of calls between
 * steps of a test and is reset before the next one.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "SheetCloud.h"
#include "SheetRows.h"

#include "features/cloud/sheets/EnvVarsSheet.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class EnvVarsSheetTest : public QObject {
    Q_OBJECT

    SheetCloud m_cloud;

    // Returns the sheet once its first list has settled, showing the development environment. The
    // spy comes before present() so that a fast reply counts. A timeout only warns, and the caller
    // owns the sheet.
    EnvVarsSheet* open()
    {
        auto* sheet = new EnvVarsSheet(*m_cloud.client, u"p1"_s);
        QSignalSpy settled(sheet, &EnvVarsSheet::settled);
        sheet->present();
        if (!settled.wait(EventWait::defaultTimeoutMs))
            qWarning("the variables did not load");
        return sheet;
    }

    // Collects the environment argument of the list requests in the order they were made, which
    // shows both what was asked for and that nothing was asked twice.
    QStringList environmentsListed()
    {
        QStringList out;
        for (const QJsonObject& call : m_cloud.calls(u"list_env_vars"_s))
            out.append(call.value(u"environment"_s).toString());
        return out;
    }

private slots:
    void initTestCase() { QVERIFY(m_cloud.start()); }
    void init() { m_cloud.reset(); }

    void listReplies_data()
    {
        QTest::addColumn<QByteArray>("structured");
        QTest::addColumn<QStringList>("rows");
        const QString bullets = u"••••••••"_s;
        QTest::newRow("no variables key") << QByteArray("{}") << QStringList();
        QTest::newRow("variables not an array") << QByteArray(R"({"variables":"A=1"})") << QStringList();
        QTest::newRow("an empty object") << QByteArray(R"({"variables":[{}]})") << QStringList{u" | "_s};
        // The value is hidden even when the service sends it. The mask has a fixed eight bullets,
        // so it does not give away the length: the seven characters here and the missing value in
        // the next row look the same.
        QTest::newRow("secret with a value") << QByteArray(R"({"variables":[{"key":"K","value":"hunter2","is_secret":true}]})")
                                             << QStringList{u"K | "_s + bullets};
        QTest::newRow("secret without a value") << QByteArray(R"({"variables":[{"key":"K","is_secret":true}]})")
                                                << QStringList{u"K | "_s + bullets};
        // Only a Boolean true marks a secret. The text "true" and the number 1 leave the value
        // readable.
        QTest::newRow("secret as text") << QByteArray(R"({"variables":[{"key":"K","value":"v","is_secret":"true"}]})")
                                        << QStringList{u"K | v"_s};
        QTest::newRow("secret as one") << QByteArray(R"({"variables":[{"key":"K","value":"v","is_secret":1}]})")
                                       << QStringList{u"K | v"_s};
        // The object keeps its row, with the mistyped members blank, while the bare string "x" is
        // no object and makes no row, so two elements give one row.
        QTest::newRow("members of other types") << QByteArray(R"({"variables":[{"key":5,"value":false},"x"]})")
                                                << QStringList{u" | "_s};
    }
    void listReplies()
    {
        QFETCH(QByteArray, structured);
        QFETCH(QStringList, rows);
        m_cloud.fake.setToolResult(u"list_env_vars"_s,
                                   SheetCloud::result(u"listed"_s, QJsonDocument::fromJson(structured).object()));
        QPointer<EnvVarsSheet> sheet = open();
        QCOMPARE(rowTexts(sheet->list()), rows);
        delete sheet;
    }

    // Each environment lists again; a list of the earlier one that arrives late is dropped.
    void switchingEnvironments()
    {
        // Holds back the first request, the one for development. The request made by the later
        // click is not held, so the two answers arrive in reverse order.
        m_cloud.fake.holdNext(u"list_env_vars"_s);
        QPointer<EnvVarsSheet> sheet = new EnvVarsSheet(*m_cloud.client, u"p1"_s);
        sheet->present();
        // The switch must wait until the first request has reached the fake; otherwise it would be
        // unclear which of the two is held.
        QTRY_COMPARE_WITH_TIMEOUT(m_cloud.fake.heldCount(), 1, EventWait::defaultTimeoutMs);
        QVERIFY(sheet->environmentButton(u"development"_s)->isChecked());
        QSignalSpy settled(sheet.data(), &EnvVarsSheet::settled);
        sheet->environmentButton(u"production"_s)->click();
        QVERIFY(settled.wait(EventWait::defaultTimeoutMs));
        QCOMPARE(sheet->environment(), u"production"_s);
        QCOMPARE(rowTexts(sheet->list()), (QStringList{u"API_URL | https://api.example.com"_s, u"API_KEY | ••••••••"_s}));

        // Now the old development answer arrives. It still makes the sheet settle, so there is a
        // signal to wait for, but it must not change the rows.
        m_cloud.fake.release();
        QVERIFY(settled.wait(EventWait::defaultTimeoutMs));
        QCOMPARE(environmentsListed(), (QStringList{u"development"_s, u"production"_s}));
        // Development starts empty in the fake, as savingASecret shows, so a late answer that was
        // applied would leave 0 rows instead of the 2 of production.
        QCOMPARE(sheet->list()->rowCount(), 2);
        QCOMPARE(sheet->variables().first().value(u"key"_s), u"API_URL"_s);
        delete sheet;
    }

    // Secret swaps the echo and keeps the text; Save sends everything as typed with a
    // Boolean, then empties the entry row.
    void savingASecret()
    {
        QPointer<EnvVarsSheet> sheet = open();
        // Spaces and tabs alone do not make a key. The check ignores surrounding blanks, yet the
        // text that is sent keeps them, as " TOKEN " shows below.
        for (const QString& blank : {u""_s, u"  "_s, u"\t"_s}) {
            sheet->keyField()->setText(blank);
            QVERIFY(!sheet->saveButton()->isEnabled());
        }
        sheet->keyField()->setText(u" TOKEN "_s);
        QVERIFY(sheet->saveButton()->isEnabled());
        sheet->valueField()->setText(u" s3cret"_s);
        QCOMPARE(sheet->valueField()->echoMode(), QLineEdit::Normal);
        sheet->secretBox()->click();
        QCOMPARE(sheet->valueField()->echoMode(), QLineEdit::Password);
        QCOMPARE(sheet->valueField()->text(), u" s3cret"_s);
        // text() returns what was typed whatever the echo mode, so displayText() is what proves
        // that the characters are masked.
        QVERIFY(sheet->valueField()->displayText() != sheet->valueField()->text());

        QSignalSpy settled(sheet.data(), &EnvVarsSheet::settled);
        sheet->saveButton()->click();
        QVERIFY(settled.wait(EventWait::defaultTimeoutMs));
        QJsonObject expected;
        expected.insert(u"project_id"_s, u"p1"_s);
        expected.insert(u"key"_s, u" TOKEN "_s);
        expected.insert(u"value"_s, u" s3cret"_s);
        expected.insert(u"environment"_s, u"development"_s);
        expected.insert(u"is_secret"_s, true);
        // Whole objects are compared, so an extra or missing member or a second call fails too,
        // and so does an is_secret sent as text.
        QCOMPARE(m_cloud.calls(u"set_env_var"_s), QList<QJsonObject>{expected});
        // The key's own spaces stay in the message, hence the double spaces around TOKEN.
        QCOMPARE(sheet->status(), u"Set  TOKEN  in development."_s);
        QCOMPARE(sheet->keyField()->text(), QString());
        QCOMPARE(sheet->valueField()->text(), QString());
        // Clearing the secret box also brings back the normal echo, so the next value is readable
        // until the box is ticked again.
        QVERIFY(!sheet->secretBox()->isChecked());
        QCOMPARE(sheet->valueField()->echoMode(), QLineEdit::Normal);
        QCOMPARE(rowTexts(sheet->list()), QStringList{u" TOKEN  | ••••••••"_s});
        delete sheet;
    }

    // The trash button deletes at once, in the environment shown.
    void trashDeletesAtOnce()
    {
        QPointer<EnvVarsSheet> sheet = open();
        QSignalSpy settled(sheet.data(), &EnvVarsSheet::settled);
        sheet->environmentButton(u"production"_s)->click();
        QVERIFY(settled.wait(EventWait::defaultTimeoutMs));
        // Row 0 of production is API_URL. No question is answered between this click and the
        // settled signal, so the deletion has to go out directly.
        sheet->deleteButton(0)->click();
        QVERIFY(settled.wait(EventWait::defaultTimeoutMs));
        QJsonObject expected;
        expected.insert(u"project_id"_s, u"p1"_s);
        expected.insert(u"key"_s, u"API_URL"_s);
        expected.insert(u"environment"_s, u"production"_s);
        QCOMPARE(m_cloud.calls(u"delete_env_var"_s), QList<QJsonObject>{expected});
        QCOMPARE(sheet->status(), u"Deleted API_URL from production."_s);
        // Only the deleted row is gone; the secret next to it stays and is still masked.
        QCOMPARE(rowTexts(sheet->list()), QStringList{u"API_KEY | ••••••••"_s});
        delete sheet;
    }
};

QM_TEST(EnvVarsSheetTest)
#include "envvarssheet.moc"
