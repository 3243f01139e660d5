/*
 * Drives the agents pane through its real widgets and checks what reaches the stored settings,
 * what the path fields offer as placeholders and what the agent cards report. Before each test the
 * settings are forgotten, the program folder is emptied and the login environment's PATH is set to
 * that folder, so a test decides with putOnPath which agents exist. The test then builds an
 * AppStore with a pane over it, finds the widgets by object name and sends keys and clicks. Stored
 * values are compared at once, while results of look-ups and probes arrive through the event loop
 * and are waited for.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "FakeAgents.h"
#include "SettingsFixture.h"
#include "SettingsWriteWatch.h"
#include "core/appstore/AppStore.h"
#include "core/shell/LoginEnvironment.h"
#include "features/settings/AgentsSettings.h"
#include "features/agents/AgentCard.h"
#include "shared/theme/AppearanceMode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// The macro has to be a string literal: neighbouring literals are joined, and the u prefix and _s
// suffix then apply to the whole. The closing slash lets a test append a name such as
// "claude/auth-status-signed-in" directly.
const QString recorded = u"" QUILLMERE_FIXTURES "/agents/"_s;

// Matches the card by its agent, not by its place in the list. A missing card gives "no card", so
// a comparison fails with readable text instead of following a null pointer.
QString cardDetail(AgentsSettings& pane, AgentKind agent)
{
    for (AgentCard* card : pane.findChildren<AgentCard*>()) {
        if (card->agent() == agent)
            return card->findChild<QLabel*>(u"detail"_s)->text();
    }
    return u"no card"_s;
}

} // namespace

// One temporary folder serves all the tests of the class, so init has to clear the programs and
// the call log an earlier test left in it.
class AgentsSettingsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString bin() const { return m_dir.filePath(u"bin"_s); }
    QString log() const { return m_dir.filePath(u"calls.log"_s); }

    // The file is named by the agent's raw value, for instance bin/claude, which is the name the
    // look-up on PATH has to find. Called again for the same agent with another recording, it
    // changes what the next probe is told; checkAgainProbesAndCardsFollow relies on that.
    void putOnPath(AgentKind agent, const QString& recording)
    {
        writeFakeAgent(bin() + u'/' + rawValue(agent), rawValue(agent), recording, log(),
                       m_dir.filePath(u"env.txt"_s));
    }

private slots:
    void initTestCase()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        QVERIFY(QDir().mkpath(bin()));
    }
    void init()
    {
        forgetSettings();
        // Takes the folder itself along with the programs in it, so it is made again on the next
        // line. Without this, the codex program of one test would be found by the next.
        QDir(bin()).removeRecursively();
        QVERIFY(QDir().mkpath(bin()));
        // Calls add up in the log, and checkAgainProbesAndCardsFollow compares its full contents.
        QFile::remove(log());
        // Hands over a ready environment, so no shell has to be asked. PATH holds the test's
        // folder alone, which keeps agents installed on this machine out of the results.
        LoginEnvironment::reset(Environment{{u"PATH"_s, bin()}, {u"HOME"_s, QDir::homePath()}});
    }
    void cleanup()
    {
        // Both are put back because lookupAfterThePaneIsGone swaps the login shell for a script in
        // the temporary folder.
        LoginEnvironment::setOptions(LoginEnvironment::defaultOptions());
        LoginEnvironment::reset();
    }

    void firstStart()
    {
        AppStore store;
        AgentsSettings pane(store);
        pane.show();
        QCOMPARE(pane.findChild<QComboBox*>(u"defaultAgent"_s)->currentText(), u"Claude Code"_s);
        QCOMPARE(pane.findChild<QComboBox*>(u"defaultAgent"_s)->count(), 2);
        const QList<std::pair<QString, QString>> fields{
            {u"claudeModel"_s, u"Default (e.g. sonnet, opus)"_s},
            {u"codexModel"_s, u"Default from ~/.codex/config.toml"_s},
        };
        // The default is offered as a placeholder while the text stays empty, so the field cannot
        // be mistaken for one holding a stored value.
        for (const auto& [key, placeholder] : fields) {
            auto* field = pane.findChild<QLineEdit*>(key);
            QCOMPARE(field->text(), QString());
            QCOMPARE(field->placeholderText(), placeholder);
        }
        QCOMPARE(pane.findChild<QLineEdit*>(u"claudePath"_s)->text(), QString());
        QCOMPARE(pane.findChild<QLineEdit*>(u"codexPath"_s)->text(), QString());
        QVERIFY(!pane.findChild<QCheckBox*>(u"claudeUsesAPIKey"_s)->isChecked());

        // The cards, Claude Code first, and the footer's wording for this desktop.
        const QList<AgentCard*> cards = pane.findChildren<AgentCard*>();
        QCOMPARE(cards.size(), 2);
        // The list's order is not taken for the order on screen: whichever of the two is Claude
        // Code must have the smaller y. The positions are real because show() has laid the pane
        // out.
        QVERIFY(cards[0]->agent() == AgentKind::claude ? cards[0]->y() < cards[1]->y()
                                                       : cards[1]->y() < cards[0]->y());
        QVERIFY(AgentsSettings::cardsFooter().contains(u"in a terminal"_s));
        // Showing the pane writes nothing.
        for (const QString& key : {u"defaultAgent"_s, u"claudeModel"_s, u"claudeUsesAPIKey"_s, u"claudePath"_s})
            QVERIFY2(!UserDefaults::standard().contains(key), qPrintable(key));
    }

    void typingStoresEachKeystroke_data()
    {
        // The key serves twice, as the object name of the field and as the name of the stored
        // setting.
        QTest::addColumn<QString>("key");
        for (const char* key : {"claudeModel", "claudePath", "codexModel", "codexPath"})
            QTest::newRow(key) << QString::fromLatin1(key);
    }
    void typingStoresEachKeystroke()
    {
        QFETCH(QString, key);
        AppStore store;
        AgentsSettings pane(store);
        pane.show();
        auto* field = pane.findChild<QLineEdit*>(key);
        field->setFocus();
        const QString typed = u"op/us-4.5"_s;
        for (qsizetype i = 0; i < typed.size(); ++i) {
            QTest::keyClicks(field, typed.mid(i, 1));
            // Another reader of the same file sees every keystroke at once.
            UserDefaults reader(UserDefaults::standard().filePath());
            // After keystroke i the store holds the first i + 1 characters: once the third key is
            // handled, "op/".
            QCOMPARE(reader.stringValue(key), typed.left(i + 1));
        }
        // Emptied again, the field stores the empty text, which means the default.
        for (qsizetype i = 0; i < typed.size(); ++i)
            QTest::keyClick(field, Qt::Key_Backspace);
        UserDefaults reader(UserDefaults::standard().filePath());
        // Tells a stored empty text from a removed key. On the next line the fallback "unset"
        // would show up if the empty text were treated as missing.
        QVERIFY(reader.contains(key));
        QCOMPARE(reader.stringValue(key, u"unset"_s), QString());
    }

    // Each keystroke is kept at once, but the file is written off the main thread: its lock
    // and syncs to disk would stall the typing on a slow or network home.
    void typingWritesTheFileOffTheMainThread()
    {
        AppStore store;
        AgentsSettings pane(store);
        pane.show();
        auto* field = pane.findChild<QLineEdit*>(u"claudeModel"_s);
        field->setFocus();
        // Made after the pane is shown and just before the typing, so the first writer it records
        // belongs to a keystroke.
        SettingsWriteWatch watch(UserDefaults::standard());
        QVERIFY(watch.ready());
        QTest::keyClicks(field, u"sonnet"_s);
        QCOMPARE(UserDefaults::standard().stringValue(u"claudeModel"_s), u"sonnet"_s);
        // Null would mean that no write was seen, and the thread comparison below would then pass
        // without proving anything.
        QVERIFY(watch.firstWriter() != nullptr);
        QVERIFY(watch.firstWriter() != QThread::currentThread());
    }

    void choicesAndToggleStoreAndFollow()
    {
        AppStore store;
        AgentsSettings pane(store);
        pane.show();
        auto* agent = pane.findChild<QComboBox*>(u"defaultAgent"_s);
        auto* toggle = pane.findChild<QCheckBox*>(u"claudeUsesAPIKey"_s);
        auto* model = pane.findChild<QLineEdit*>(u"claudeModel"_s);

        agent->setFocus();
        QTest::keyClick(agent, Qt::Key_Down);
        // A check box reacts to clicks on its box and label, not on the empty space beside them,
        // where the default click in the middle could land.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(6, toggle->height() / 2));
        UserDefaults reader(UserDefaults::standard().filePath());
        QCOMPARE(reader.stringValue(u"defaultAgent"_s), u"codex"_s);
        QCOMPARE(reader.boolValue(u"claudeUsesAPIKey"_s), true);

        // Written elsewhere, the values show at once; an unknown agent reads as the default.
        UserDefaults::standard().setValue(u"claudeModel"_s, u"haiku"_s);
        // The click above left this on and the agent on codex, so both controls have to move for
        // the checks below to pass.
        UserDefaults::standard().setValue(u"claudeUsesAPIKey"_s, false);
        UserDefaults::standard().setValue(u"defaultAgent"_s, u"gemini"_s);
        QCOMPARE(model->text(), u"haiku"_s);
        QVERIFY(!toggle->isChecked());
        QCOMPARE(agent->currentText(), u"Claude Code"_s);
        // ...and reading them back wrote nothing of its own.
        QCOMPARE(UserDefaults::standard().stringValue(u"defaultAgent"_s), u"gemini"_s);
    }

    // Only claude is on the login PATH; codex appears once installed and the pane is shown again.
    void pathPlaceholders()
    {
        putOnPath(AgentKind::claude, recorded + u"claude/auth-status-signed-in"_s);
        AppStore store;
        AgentsSettings pane(store);
        pane.show();
        auto* claude = pane.findChild<QLineEdit*>(u"claudePath"_s);
        auto* codex = pane.findChild<QLineEdit*>(u"codexPath"_s);
        QTRY_COMPARE_WITH_TIMEOUT(claude->placeholderText(), bin() + u"/claude"_s, EventWait::defaultTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(codex->placeholderText(), u"Not found on PATH"_s, EventWait::defaultTimeoutMs);

        putOnPath(AgentKind::codex, recorded + u"codex/login-status-signed-out"_s);
        // The pane looks the programs up again when it is shown, so hiding and showing it is what
        // brings the new one in.
        pane.hide();
        pane.show();
        QTRY_COMPARE_WITH_TIMEOUT(codex->placeholderText(), bin() + u"/codex"_s, EventWait::defaultTimeoutMs);
    }

    // Both panes wait for the one login environment, the closed pane first in line: when the
    // open pane has its answer, the closed pane's look-up has ended without a pane to write to.
    void lookupAfterThePaneIsGone()
    {
        putOnPath(AgentKind::claude, recorded + u"claude/auth-status-signed-in"_s);
        QFile shell(m_dir.filePath(u"shell"_s));
        QVERIFY(shell.open(QIODevice::WriteOnly));
        // Stands in for the login shell: it sets a PATH with the fake programs first, as a profile
        // would, then runs the command it receives as its third argument. The quotes around $3
        // keep that command in one piece.
        shell.write((u"#!/bin/sh\nexport PATH='"_s + bin() + u":/usr/bin:/bin'\nexec /bin/sh -c \"$3\"\n"_s).toUtf8());
        // Closed before it is run, since Linux refuses to execute a file that is still open for
        // writing.
        shell.close();
        shell.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        LoginEnvironment::setOptions({shell.fileName(), std::chrono::seconds(10)});
        // Drops the ready environment from init, so the next look-up has to ask the script set
        // just above.
        LoginEnvironment::reset();

        AppStore store;
        // On the heap, so that it can be deleted while the store and the other pane live on.
        auto* closed = new AgentsSettings(store);
        closed->show();
        AgentsSettings open(store);
        open.show();
        // The shell cannot answer before the event loop runs again, so this comes first.
        delete closed;
        QTRY_COMPARE_WITH_TIMEOUT(open.findChild<QLineEdit*>(u"claudePath"_s)->placeholderText(), bin() + u"/claude"_s,
                                  EventWait::defaultTimeoutMs);
        QCOMPARE(open.findChild<QLineEdit*>(u"codexPath"_s)->placeholderText(), AgentsSettings::notFound());
    }

    void checkAgainProbesAndCardsFollow()
    {
        putOnPath(AgentKind::claude, recorded + u"claude/auth-status-signed-in"_s);
        putOnPath(AgentKind::codex, recorded + u"codex/login-status-signed-out"_s);
        // The fake programs are shell scripts that need the basic tools.
        LoginEnvironment::reset(Environment{{u"PATH"_s, bin() + u":/usr/bin:/bin"_s},
                                                              {u"HOME"_s, QDir::homePath()}});
        AppStore store;
        AgentsSettings pane(store);
        pane.show();
        QCOMPARE(cardDetail(pane, AgentKind::claude), u"Checking…"_s);

        auto* checkAgain = pane.findChild<QPushButton*>(u"checkAgain"_s);
        QTest::mouseClick(checkAgain, Qt::LeftButton);
        // Once the codex card has its answer, Claude's is expected to be in as well and is
        // compared without waiting.
        QTRY_COMPARE_WITH_TIMEOUT(cardDetail(pane, AgentKind::codex), u"Not signed in"_s, EventWait::defaultTimeoutMs);
        QCOMPARE(cardDetail(pane, AgentKind::claude), u"Signed in with your Claude plan"_s);
        QList<QStringList> calls = loggedCalls(log());
        // One call for each agent after one press: showing the pane ran neither program.
        QCOMPARE(calls, (QList<QStringList>{{u"claude"_s, u"auth"_s, u"status"_s},
                                            {u"codex"_s, u"login"_s, u"status"_s}}));

        // Each press probes again, and the cards follow what changed meanwhile.
        putOnPath(AgentKind::claude, recorded + u"claude/auth-status-signed-out"_s);
        QTest::mouseClick(checkAgain, Qt::LeftButton);
        // Two calls a press make four after the second. The log can be complete before the card
        // has the program's answer, so the card is waited for separately.
        QTRY_COMPARE_WITH_TIMEOUT(loggedCalls(log()).size(), 4, EventWait::defaultTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(cardDetail(pane, AgentKind::claude), u"Not signed in"_s, EventWait::defaultTimeoutMs);
        QVERIFY(checkAgain->isEnabled());
    }
};

// A class with Q_OBJECT defined in a .cpp file needs its moc output included after it, or its
// meta-object is not built.
QM_TEST(AgentsSettingsTest)
#include "agents.moc"
