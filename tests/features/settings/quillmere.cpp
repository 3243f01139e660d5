/*
 * Tests the pane for the app's own service: the account row, the credit balance, the buttons that
 * connect an agent and the links. The service's address is fixed once for the whole run, a fake
 * account counts sign-ins and hands out queued answers, and a recording launcher keeps the
 * commands that would open a browser or a terminal. Signing in makes the pane create a summary,
 * which asks the account for the balance; signing out removes it again. An answer therefore has to
 * be queued before the account is signed in or the pane is built.
 */
#include "TestRegistry.h"

#include "FakeCloudAccount.h"
#include "SettingsFixture.h"
#include "RecordingLauncher.h"
#include "core/agents/AgentAuth.h"
#include "core/appstore/AppStore.h"
#include "core/shell/LoginEnvironment.h"
#include "features/settings/CreditsSummary.h"
#include "features/settings/QuillmereSettings.h"
#include "shared/cloud/CloudConfig.h"
#include "shared/components/Spinner.h"
#include "shared/markdown/LivePreviewBlock.h"
#include "shared/markdown/MarkdownView.h"
#include "shared/text/MarkdownParser.h"
#include "shared/theme/AppearanceMode.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kHost = u"http://127.0.0.1:48123"_s;

// Asks whether the section would show if the pane did, so the answer does not depend on the pane
// being on screen. A section that was never made counts the same as a hidden one.
bool hasSection(QWidget& pane, const QString& name)
{
    QWidget* section = pane.findChild<QWidget*>(name);
    return section && section->isVisibleTo(&pane);
}

// State and button in one text, such as "Not signed in | Sign In…", so a single comparison covers
// both and a failure prints both.
QString accountRow(QWidget& pane)
{
    return pane.findChild<QLabel*>(u"accountState"_s)->text() + u" | "_s
        + pane.findChild<QPushButton*>(u"accountAction"_s)->text();
}

} // namespace

class QuillmereSettingsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // PATH points to an empty folder, so no terminal installed on this machine is picked, and
    // TERMINAL names a harmless program to use instead. The pane is not handed the launcher; a
    // test keeps the returned pointer alive across its clicks and then reads the launches from it.
    std::unique_ptr<RecordingLauncher> recorder()
    {
        auto launcher = std::make_unique<RecordingLauncher>();
        Environment env;
        env.insert(u"PATH"_s, m_dir.filePath(u"no-terminals"_s));
        env.insert(u"TERMINAL"_s, u"/bin/true"_s);
        launcher->setEnvironment(env);
        return launcher;
    }

private slots:
    void initTestCase()
    {
        // Read once, on first use: set before anything asks for the service's address.
        qputenv("QUILLMERE_CLOUD_HOST", kHost.toUtf8());
        // Also makes that first use happen here, so every later test gets the same address.
        QCOMPARE(CloudConfig::origin().toString(), kHost);
        AppearanceMode(AppearanceMode::dark).apply();
        QVERIFY(QDir().mkpath(m_dir.filePath(u"no-terminals"_s)));
        QVERIFY(QDir().mkpath(m_dir.filePath(u"bin"_s)));
        // Stays in force for all the tests here, as none of them resets it. The folder is empty,
        // so agents installed on this machine are not on the PATH.
        LoginEnvironment::reset(
            Environment{{u"PATH"_s, m_dir.filePath(u"bin"_s)}, {u"HOME"_s, QDir::homePath()}});
    }

    // Until the app has an account to give, signing in and the balance are left out; the
    // connector and the links need no sign-in.
    void withoutAnAccount()
    {
        AppStore store;
        QuillmereSettings pane(store, nullptr);
        pane.show();
        // Looked up directly, not with hasSection: without an account the sections must not exist
        // at all, which is more than being hidden.
        QVERIFY(!pane.findChild<QWidget*>(u"accountSection"_s));
        QVERIFY(!pane.findChild<QWidget*>(u"creditsSection"_s));
        for (const char* name : {"connect-claude", "connect-codex", "openWeb", "openBilling", "openDocs"}) {
            auto* button = pane.findChild<QPushButton*>(QString::fromLatin1(name));
            QVERIFY2(button && button->isVisibleTo(&pane) && button->isEnabled(), name);
        }
        auto* endpoint = pane.findChild<QLabel*>(u"endpoint"_s);
        QCOMPARE(endpoint->text(), kHost + u"/functions/v1/mcp"_s);
        // The literal above fixes the address itself; this ties the label to the one the rest of
        // the app uses.
        QCOMPARE(endpoint->text(), CloudConfig::mcp().toString());
        QVERIFY(endpoint->textInteractionFlags() & Qt::TextSelectableByMouse);
        // As plain text the address is shown as it is, never read as markup.
        QCOMPARE(endpoint->textFormat(), Qt::PlainText);
    }

    void linksOpenTheServicePages()
    {
        AppStore store;
        QuillmereSettings pane(store, nullptr);
        pane.show();
        const auto launcher = recorder();
        for (const char* name : {"openWeb", "openBilling", "openDocs"})
            QTest::mouseClick(pane.findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
        using Launch = RecordingLauncher::Launch;
        // The order is that of the clicks, and each address is passed as one argument, its query
        // included.
        QCOMPARE(launcher->launches, (QList<Launch>{
                                         {u"xdg-open"_s, {kHost}},
                                         {u"xdg-open"_s, {kHost + u"/settings?tab=billing"_s}},
                                         {u"xdg-open"_s, {kHost + u"/docs"_s}},
                                     }));
    }

    // "Connect…" registers the endpoint shown with the agent's program in a terminal, and
    // works whether or not the app itself is signed in.
    void connectOpensATerminal_data()
    {
        QTest::addColumn<AgentKind>("agent");
        QTest::addColumn<QString>("line");
        const QString endpoint = AgentAuth::shellQuoted(kHost + u"/functions/v1/mcp"_s);
        // The env prefix takes ANTHROPIC_API_KEY out of the environment for this one command. The
        // codex line has no such prefix.
        QTest::newRow("claude") << AgentKind::claude
                                << u"env -u ANTHROPIC_API_KEY 'claude' mcp add --scope user --transport http quillmere "_s
                                       + endpoint;
        QTest::newRow("codex") << AgentKind::codex << u"'codex' mcp add quillmere --url "_s + endpoint;
    }
    void connectOpensATerminal()
    {
        QFETCH(AgentKind, agent);
        QFETCH(QString, line);
        AppStore store;
        FakeCloudAccount account;
        QuillmereSettings pane(store, &account);
        pane.show();
        const auto launcher = recorder();
        QTest::mouseClick(pane.findChild<QPushButton*>(u"connect-"_s + rawValue(agent)), Qt::LeftButton);
        QTRY_COMPARE(launcher->launches.size(), 1);
        // The terminal is given a script to run, as its last argument. The launch is only
        // recorded, so the file can be read here to see the command.
        QFile script(launcher->launches.first().arguments.last());
        QVERIFY(script.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(script.readAll());
        QVERIFY2(text.contains(line), qPrintable(text));
        // The account given is signed out and is not asked for anything, so connecting does not
        // depend on it.
        QVERIFY(account.calls.isEmpty());
    }

    void signedOut()
    {
        AppStore store;
        FakeCloudAccount account;
        QuillmereSettings pane(store, &account);
        pane.show();
        QCOMPARE(accountRow(pane), u"Not signed in | Sign In…"_s);
        QVERIFY(!hasSection(pane, u"creditsSection"_s));
        QVERIFY(account.calls.isEmpty());

        // Nothing changes while the sign-in runs; the button can be pressed again.
        auto* button = pane.findChild<QPushButton*>(u"accountAction"_s);
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        // Both presses reach the account: the button is not disabled while the first sign-in is
        // pending.
        QCOMPARE(account.signIns, 2);
        QCOMPARE(accountRow(pane), u"Not signed in | Sign In…"_s);

        // A sign-in that succeeds turns the row over and brings the balance.
        account.answers << FakeCloudAccount::Answer{u"**12** credits"_s};
        // The answer is queued first, since this call makes the pane create the summary that asks
        // for it.
        account.setSignedIn(true);
        QCOMPARE(accountRow(pane), u"Signed in to Quillmere | Sign Out"_s);
        // The summary exists only once signed in, and its text has a value only once the answer is
        // in, so the order of the two conditions matters.
        QTRY_VERIFY(pane.credits() && pane.credits()->text());
        QCOMPARE(*pane.credits()->text(), u"**12** credits"_s);
    }

    void balance_data()
    {
        // No value stands for a failed call, an empty string for an answer without text. The two
        // must stay apart: the first shows the error sentence, the second nothing.
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<QString>("shown");
        const QString markdown = u"# Balance\n\n**1,250** credits left · [top up](https://example.com)\n"_s;
        QTest::newRow("answer") << std::optional(markdown) << markdown;
        QTest::newRow("empty answer") << std::optional(QString()) << QString();
        QTest::newRow("failure") << std::optional<QString>() << u"Couldn't load your balance."_s;
        const QString page = u"Balance\n\n```html\n<img src=\"http://127.0.0.1:9/pixel.png\">\n```\n\n```SVG\n<svg/>\n```\n"_s;
        QTest::newRow("html and svg fences") << std::optional(page) << page;
    }
    void balance()
    {
        QFETCH(std::optional<QString>, answer);
        QFETCH(QString, shown);
        AppStore store;
        FakeCloudAccount account;
        account.setSignedIn(true);
        // The true holds the answer back until release(), which leaves time to look at the
        // spinner.
        account.answers << FakeCloudAccount::Answer{answer, true};
        QuillmereSettings pane(store, &account);
        pane.show();
        QCOMPARE(accountRow(pane), u"Signed in to Quillmere | Sign Out"_s);
        QVERIFY(hasSection(pane, u"creditsSection"_s));
        CreditsSummary* summary = pane.credits();
        QVERIFY(summary->findChild<Spinner*>()->isVisibleTo(&pane));
        QVERIFY(!summary->findChild<MarkdownView*>());

        QCOMPARE(account.calls.size(), 1);
        QCOMPARE(account.calls[0].name, u"get_credit_balance"_s);
        QCOMPARE(account.calls[0].arguments, (QJsonObject{{u"days"_s, 30}}));
        // The number of days goes out as a JSON number, not as text.
        QVERIFY(account.calls[0].arguments.value(u"days"_s).isDouble());

        account.release();
        QTRY_VERIFY(summary->findChild<MarkdownView*>());
        QCOMPARE(summary->text(), std::optional(shown));
        QVERIFY(!summary->findChild<Spinner*>());
        // The service's Markdown as parsed, except that no fence becomes a live web page
        // that could load from elsewhere: those show their source.
        auto* view = summary->findChild<MarkdownView*>();
        const QList<MarkdownBlock> parsed = MarkdownParser::parse(shown);
        QCOMPARE(view->count(), parsed.size());
        QVERIFY(!view->findChild<LivePreviewBlock*>());
        for (qsizetype i = 0; i < parsed.size(); ++i) {
            const MarkdownBlock& drawn = view->blocks().at(i);
            // A block that would not become a live preview must be drawn unchanged. One that would
            // must come out as code with the same source, so nothing the service sent is lost.
            if (MarkdownView::presentationOf(parsed[i]) != MarkdownView::Presentation::preview) {
                QCOMPARE(drawn, parsed[i]);
                continue;
            }
            QCOMPARE(MarkdownView::presentationOf(drawn), MarkdownView::Presentation::code);
            QCOMPARE(drawn.as<MarkdownBlock::Code>()->code, parsed[i].as<MarkdownBlock::Code>()->code);
        }

        // Shown again, the summary does not ask again.
        pane.hide();
        pane.show();
        // Gives a second request, if showing the pane started one, time to reach the account.
        QTest::qWait(20);
        QCOMPARE(account.calls.size(), 1);
    }

    void signingOutDuringASlowFetch()
    {
        AppStore store;
        store.setCloudSelection(u"project-1"_s);
        FakeCloudAccount account;
        account.setSignedIn(true);
        account.answers << FakeCloudAccount::Answer{u"late"_s, true};
        QuillmereSettings pane(store, &account);
        pane.show();
        // Turns null when the summary is deleted, which is how the check after signing out sees
        // that it is gone and not just hidden.
        QPointer<CreditsSummary> first = pane.credits();
        QVERIFY(first);
        QCOMPARE(account.calls.size(), 1);

        // Pressed while the first answer is still held back, so the summary goes away with its
        // request pending.
        QTest::mouseClick(pane.findChild<QPushButton*>(u"accountAction"_s), Qt::LeftButton);
        QCOMPARE(account.signOuts, 1);
        QCOMPARE(accountRow(pane), u"Not signed in | Sign In…"_s);
        QVERIFY(!pane.findChild<QWidget*>(u"creditsSection"_s));
        QVERIFY(!first);
        // The main window leaves the cloud project whose calls would all fail now.
        QCOMPARE(store.cloudSelection(), std::nullopt);

        // Signed in again, a new summary asks anew; the first answer, arriving late, is
        // dropped, and the new one's shows.
        account.answers << FakeCloudAccount::Answer{u"fresh"_s, true};
        account.setSignedIn(true);
        QTRY_COMPARE(account.calls.size(), 2);
        // Lets go of what is held, "late" from the removed summary as well as "fresh" from the new
        // one; only the second may show.
        account.release();
        QTRY_VERIFY(pane.credits()->text());
        QCOMPARE(*pane.credits()->text(), u"fresh"_s);
        // The summary of the first sign-in has not stayed behind next to the new one.
        QCOMPARE(pane.findChildren<CreditsSummary*>().size(), 1);
    }
};

QM_TEST(QuillmereSettingsTest)
#include "quillmere.moc"
