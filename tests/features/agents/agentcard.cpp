/*
 * Puts an AgentCard over a fresh AppStore and compares its text, colour and trailing element with
 * the agent's state. The table test gets that state from the store's own refresh, which finds fake
 * programs on a login PATH leading into a temporary folder; another test sets the status directly.
 * shown reads the card back from its child widgets, while recorder and openedScript catch what a
 * click would run. The login environment is set before each test and reset after it, but the
 * temporary folder is shared by all of them.
 */
#include "TestRegistry.h"

#include "FakeAgents.h"
#include "RecordingLauncher.h"
#include "core/agents/AgentAuth.h"
#include "core/appstore/AppStore.h"
#include "core/shell/LoginEnvironment.h"
#include "features/agents/AgentCard.h"
#include "shared/components/Spinner.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/theme/Theme.h"

#include <QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Adjacent literals are joined before the suffix applies, so the empty u"" makes the whole path,
// macro included, one UTF-16 string.
const QString recorded = u"" QUILLMERE_FIXTURES "/agents/"_s;

// What a card shows, read from its widgets as the user would see them.
struct Shown {
    QString detail;
    QColor detailColor;
    QString trailing; // "spinner", "check", or the button's title
};

Shown shown(AgentCard& card)
{
    // The widgets are found by object name, so renaming one in the card makes the lookup return
    // null here.
    auto* detail = card.findChild<QLabel*>(u"detail"_s);
    // Each visible element is added and the names are joined with a plus sign, so a card that
    // wrongly shows two gives "spinner+check" and matches no expected value.
    QStringList trailing;
    // isVisibleTo asks whether the widget would show if the card did, so this also works for a
    // card that was never put on screen.
    if (card.findChild<Spinner*>()->isVisibleTo(&card))
        trailing << u"spinner"_s;
    if (card.findChild<QLabel*>(u"signedIn"_s)->isVisibleTo(&card))
        trailing << u"check"_s;
    // The suffix makes a disabled button differ from the plain title that the tests expect.
    if (auto* button = card.findChild<QPushButton*>(u"action"_s); button->isVisibleTo(&card))
        trailing << button->text() + (button->isEnabled() ? QString() : u" (disabled)"_s);
    return {detail->text(), detail->palette().color(QPalette::WindowText), trailing.join(u'+')};
}

} // namespace

class AgentCardTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString bin() const { return m_dir.filePath(u"bin"_s); }

    // Puts a fake of `agent` replaying `recording` on the login PATH; an empty recording
    // leaves the agent off it.
    void install(AgentKind agent, const QString& recording)
    {
        const QString path = bin() + u'/' + rawValue(agent);
        // The folder outlives each row of the table, so a fake left by an earlier row goes first.
        // For an empty recording this removal is the whole job.
        QFile::remove(path);
        if (!recording.isEmpty())
            writeFakeAgent(path, rawValue(agent), recording, m_dir.filePath(u"calls.log"_s),
                           m_dir.filePath(u"env.txt"_s));
    }

    // The caller must keep the launcher alive until the launch has arrived. Its PATH leads to an
    // empty folder, so no terminal installed on the machine can be found through it, and TERMINAL
    // names a harmless program instead.
    std::unique_ptr<RecordingLauncher> recorder()
    {
        auto launcher = std::make_unique<RecordingLauncher>();
        Environment env;
        env.insert(u"PATH"_s, m_dir.filePath(u"no-terminals"_s));
        env.insert(u"TERMINAL"_s, u"/bin/true"_s);
        launcher->setEnvironment(env);
        return launcher;
    }

    // The text of the script the one terminal window would run.
    static QString openedScript(const RecordingLauncher& launcher)
    {
        // The QTest check macros return without a value and cannot be used here, so a wrong count
        // or an unreadable file comes back as text, which then fails the caller's comparison and
        // appears in its message.
        if (launcher.launches.size() != 1)
            return u"launches: "_s + QString::number(launcher.launches.size());
        QFile f(launcher.launches.first().arguments.last());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : u"unreadable"_s;
    }

private slots:
    void initTestCase()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        QVERIFY(QDir().mkpath(bin()));
        // Stays empty; recorder uses it as a PATH without programs.
        QVERIFY(QDir().mkpath(m_dir.filePath(u"no-terminals"_s)));
    }

    void init()
    {
        // The folder of fakes comes first, so a fake hides a real program of the same name further
        // along the PATH.
        LoginEnvironment::reset(Environment{
            {u"PATH"_s, bin() + u":/usr/bin:/bin"_s}, {u"HOME"_s, QDir::homePath()}});
    }
    void cleanup() { LoginEnvironment::reset(); }

    void beforeTheFirstProbe()
    {
        // Nothing asks this store to refresh, so the card has no status to show yet.
        AppStore store;
        AgentCard card(store, AgentKind::codex);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        const Shown s = shown(card);
        QCOMPARE(s.detail, u"Checking…"_s);
        QCOMPARE(s.detailColor, Theme::subtle.resolve(&card));
        QCOMPARE(s.trailing, u"spinner"_s);
        QVERIFY(card.findChild<Spinner*>()->isAnimating());
    }

    // Each state through the real probe of a fake program, and what a click starts.
    void statesAndActions_data()
    {
        QTest::addColumn<AgentKind>("agent");
        QTest::addColumn<QString>("recording");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("green");
        QTest::addColumn<QString>("trailing");
        QTest::addColumn<QString>("opens"); // a line of the terminal script; empty: nothing to click

        // env -u drops the variable for this one command, so the sign-in does not see an API key
        // from the environment. The path is quoted because it becomes a word of a shell script.
        const QString claudeSignIn = u"env -u ANTHROPIC_API_KEY "_s + AgentAuth::shellQuoted(bin() + u"/claude"_s)
            + u" auth login"_s;
        const QString codexSignIn = AgentAuth::shellQuoted(bin() + u"/codex"_s) + u" login"_s;
        QTest::newRow("claude signed out") << AgentKind::claude << recorded + u"claude/auth-status-signed-out"_s
                                           << u"Not signed in"_s << false << u"Sign in with Claude Pro or Max…"_s
                                           << claudeSignIn;
        QTest::newRow("claude signed in") << AgentKind::claude << recorded + u"claude/auth-status-signed-in"_s
                                          << u"Signed in with your Claude plan"_s << true << u"check"_s << QString();
        // The expected line comes from installCommand itself, so the row proves that the command
        // reaches the script, not how it is worded.
        QTest::newRow("claude not installed") << AgentKind::claude << QString() << u"Not installed"_s << false
                                              << u"Install…"_s << AgentAuth::installCommand(AgentKind::claude);
        QTest::newRow("codex signed out") << AgentKind::codex << recorded + u"codex/login-status-signed-out"_s
                                          << u"Not signed in"_s << false << u"Sign in with ChatGPT Plus or Pro…"_s
                                          << codexSignIn;
        // A key counts as signed in, so the card is green with a check and offers no button.
        QTest::newRow("codex with an API key") << AgentKind::codex << recorded + u"codex/login-status-api-key"_s
                                               << u"Signed in with an API key"_s << true << u"check"_s << QString();
        QTest::newRow("codex not installed") << AgentKind::codex << QString() << u"Not installed"_s << false
                                             << u"Install…"_s << AgentAuth::installCommand(AgentKind::codex);
    }
    void statesAndActions()
    {
        QFETCH(AgentKind, agent);
        QFETCH(QString, recording);
        QFETCH(QString, detail);
        QFETCH(bool, green);
        QFETCH(QString, trailing);
        QFETCH(QString, opens);
        // Both agents replay the row's recording although it was made for one of them. Only the
        // card of `agent` is read, so the other's result plays no part.
        install(AgentKind::claude, recording);
        install(AgentKind::codex, recording);

        AppStore store;
        AgentCard card(store, agent);
        card.show();
        QCOMPARE(shown(card).detail, u"Checking…"_s);
        // The card changes in place once the probe has stored its result.
        QCoro::waitFor(store.refreshStatuses());
        const Shown s = shown(card);
        QCOMPARE(s.detail, detail);
        QCOMPARE(s.detailColor, (green ? Theme::added : Theme::subtle).resolve(&card));
        QCOMPARE(s.trailing, trailing);
        QVERIFY(!card.findChild<Spinner*>()->isAnimating());
        if (opens.isEmpty())
            return;

        // Each press opens one more window; nothing is disabled in between.
        auto* button = card.findChild<QPushButton*>(u"action"_s);
        // Every press gets a launcher of its own, so each count starts at zero and a second window
        // shows as one launch again.
        for (int press = 1; press <= 2; ++press) {
            const auto launcher = recorder();
            QTest::mouseClick(button, Qt::LeftButton);
            QTRY_COMPARE(launcher->launches.size(), 1);
            const QString script = openedScript(*launcher);
            // The line feeds on both sides demand a whole line of the script, so the command with
            // anything before or after it on that line does not pass.
            QVERIFY2(script.contains(u'\n' + opens + u'\n'), qPrintable(script));
            QVERIFY(button->isEnabled());
        }
    }

    void notInstalledWinsOverSignedIn()
    {
        AppStore store;
        AgentCard card(store, AgentKind::claude);
        // Not installed, yet signed in. The two facts drive different parts of the card: the text
        // and its colour follow the sign-in, the trailing button follows the missing program.
        store.setAgentStatus(AgentKind::claude, AgentStatus{false, true, u"Signed in (api_key)"_s});
        // Read without a wait, so the card has to follow the store within the call that sets the
        // status.
        const Shown s = shown(card);
        QCOMPARE(s.detail, u"Signed in (api_key)"_s);
        QCOMPARE(s.detailColor, Theme::added.resolve(&card));
        QCOMPARE(s.trailing, u"Install…"_s);

        // The other agent's status leaves this card alone.
        store.setAgentStatus(AgentKind::codex, AgentStatus::notInstalled());
        QCOMPARE(shown(card).detail, u"Signed in (api_key)"_s);
    }
};

QM_TEST(AgentCardTest)
#include "agentcard.moc"
