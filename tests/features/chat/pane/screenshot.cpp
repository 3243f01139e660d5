/*
 * Brings the pane into one state after another and grabs each as an image named by state and
 * colour scheme. The appearance is applied before the fixture and its panes are built, and each
 * appearance gets a new fixture, so no turn carries over. The checks cover reaching a state and
 * getting a non-null image; how it looks is left to the viewer.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "PaneFixture.h"

#include "features/chat/EmptyChat.h"
#include "features/chat/WorkingRow.h"
#include "shared/theme/AppearanceMode.h"

using namespace Qt::StringLiterals;

// Draws the pane during and after a replayed tool turn, and the empty chat with its
// prompts and with the agent's card, in both appearances; with QUILLMERE_SCREENSHOTS set,
// the pictures are saved there for a person to look at.
class PaneScreenshotTest : public QObject {
    Q_OBJECT

    static void save(QWidget* view, const QString& name)
    {
        // The grab is made even when the variable is unset, so an ordinary run still paints every
        // state. The folder has to exist, as QImage::save does not create it; a file is named like
        // pane-turn-dark.png.
        const QString out = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
        QTest::qWait(300);
        const QImage image = view->grab().toImage();
        QVERIFY(!image.isNull());
        if (!out.isEmpty())
            image.save(out + u"/pane-"_s + name + u".png"_s);
    }

private slots:
    void pane()
    {
        for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
            mode.apply();
            const QString scheme = mode == AppearanceMode::dark ? u"dark"_s : u"light"_s;

            PaneFixture f(AgentKind::claude, {AgentKind::codex});
            auto empty = f.pane(0, QSize(900, 760));
            save(empty.get(), u"empty-prompts-"_s + scheme);
            empty.reset();

            // The status is set before the pane for chat 1, the Codex one, is made, so that pane
            // starts out with the card.
            f.store->setAgentStatus(AgentKind::codex, AgentStatus::notSignedIn());
            auto card = f.pane(1, QSize(900, 760));
            save(card.get(), u"empty-card-"_s + scheme);
            card.reset();

            // The wait after the replay holds the turn open for the "running" picture; release(1)
            // then lets it end for the "turn" picture.
            f.agent->steps({u"replay "_s + TurnFixture::fixture(u"agents/claude/turn-tools.stdout"_s), u"wait"_s});
            auto pane = f.pane(0, QSize(900, 760));
            f.store->send(u"Look around the repository and add a greeting file"_s, f.w.id);
            QVERIFY(f.agent->waiting(1));
            QTRY_VERIFY(pane->transcript()->workingRow());
            QVERIFY(Pane::settledAtEnd(pane->transcript()));
            save(pane.get(), u"running-"_s + scheme);
            f.agent->release(1);
            QTRY_VERIFY_WITH_TIMEOUT(!f.store->isRunning(f.w.id), EventWait::defaultTimeoutMs);
            QVERIFY(Pane::settledAtEnd(pane->transcript()));
            save(pane.get(), u"turn-"_s + scheme);
        }
    }

    // A turn cut off by the quit, as the next start shows it: the call that got no output
    // and the stopped turn.
    void stoppedTurn()
    {
        // %1 is the call's id and %2 its command. The command lands inside a JSON string
        // unescaped, so it must hold no quotes or backslashes.
        const QString use = uR"(print {"type":"assistant","message":{"role":"assistant","content":[{"type":"tool_use","id":"%1","name":"Bash","input":{"command":"%2"}}]}})"_s;
        for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
            mode.apply();
            const QString scheme = mode == AppearanceMode::dark ? u"dark"_s : u"light"_s;
            PaneFixture f;
            // The ls call gets a result under the same id and npm test gets none, which leaves one
            // finished and one open call when the turn is cut off.
            f.agent->steps({u"on-interrupt 0"_s, use.arg(u"toolu_ls"_s, u"ls"_s),
                            uR"(print {"type":"user","message":{"role":"user","content":[{"type":"tool_result","tool_use_id":"toolu_ls","content":"a.txt","is_error":false}]}})"_s,
                            use.arg(u"toolu_test"_s, u"npm test"_s), u"wait"_s});
            f.store->send(u"Run the tests"_s, f.w.id);
            QVERIFY(f.agent->waiting(1));
            // The agent can reach its wait before the store has read all it printed. The three
            // items are the user's message and the two calls; the result goes into the ls item and
            // adds none.
            QTRY_COMPARE_WITH_TIMEOUT(f.store->transcript(f.w.id).size(), 3, EventWait::defaultTimeoutMs);
            f.store->stopAll();
            // The pane is made only after this, so it shows what the new store reads back, not the
            // old store's live state.
            f.store = std::make_unique<AppStore>();
            auto pane = f.pane(0, QSize(720, 420));
            QVERIFY(Pane::settledAtEnd(pane->transcript()));
            save(pane.get(), u"stopped-turn-"_s + scheme);
        }
    }
};

QM_TEST(PaneScreenshotTest)
#include "screenshot.moc"
