/*
 * Plays one turn with three tool calls, only one of which gets a result, ends it in a chosen way
 * and reads the marks off the cards. The helpers build the JSON lines the scripted agent prints,
 * find a call's card by its id and turn the visible marks into one string. Every ending then meets
 * the same checks: first the pane, then the stored items, then what a new store reads from disk.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "PaneFixture.h"

#include "features/chat/ToolCard.h"
#include "features/chat/ToolCardHeader.h"
#include "shared/components/Spinner.h"
#include "shared/markdown/RichTextLabel.h"

#include <QLabel>

using namespace Qt::StringLiterals;
using namespace Pane;

namespace {

// input is inserted as raw JSON, so it must be a complete object, while id and name land inside
// quotes. The three-argument arg fills all places in one pass, so a %1 within input would stay as
// it is.
QString toolUse(const QString& id, const QString& name, const QString& input)
{
    return uR"({"type":"assistant","message":{"role":"assistant","content":[{"type":"tool_use","id":"%1","name":"%2","input":%3}]}})"_s
        .arg(id, name, input);
}

// id must equal that of the call it answers. output is not escaped, so it must hold no quotes,
// backslashes or line breaks.
QString toolResult(const QString& id, const QString& output)
{
    return uR"({"type":"user","message":{"role":"user","content":[{"type":"tool_result","tool_use_id":"%1","content":"%2","is_error":false}]}})"_s
        .arg(id, output);
}

// How the turn ends.
enum class Ending { stop, killed, quit };

// The mark a tool card's header shows: "spinner", "no result", "failed" or "".
QString markOf(ToolCard* card)
{
    // isVisibleTo(card) ignores whether the card itself is on screen, so a card in a row just
    // outside the viewport reads the same.
    ToolCardHeader* header = card->header();
    QStringList shown;
    if (header->spinner()->isVisibleTo(card))
        shown << u"spinner"_s;
    if (header->noResultMark()->isVisibleTo(card))
        shown << header->noResultMark()->text();
    if (header->failedMark()->isVisibleTo(card))
        shown << u"failed"_s;
    // Two marks at once give, for example, "spinner+no result", which matches none of the expected
    // values and fails the test.
    return shown.join(u'+');
}

// Only live rows are searched, so this is null until the call's row exists; wait for the card
// before passing it to markOf.
ToolCard* cardOf(ChatView* pane, const QString& toolId)
{
    for (ChatItemView* row : pane->transcript()->liveRows())
        if (row->item().toolID == toolId)
            return row->toolCard();
    return nullptr;
}

} // namespace

// Lets QTest hold an Ending in a data column. It specialises a Qt template, so it stands at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Ending)

// A tool card spins only while the turn that made it runs: however the turn ends, a call
// that got no output says so quietly, and the turn reads as stopped.
class StoppedTurnsTest : public QObject {
    Q_OBJECT

private slots:
    void noSpinnerOnceNoTurnRuns_data()
    {
        QTest::addColumn<Ending>("ending");
        // The agent's own answer to the interrupt, before the wait.
        QTest::addColumn<QString>("onInterrupt");
        QTest::newRow("stop, the agent dies of the interrupt") << Ending::stop << QString();
        QTest::newRow("stop, the agent exits 1 when interrupted") << Ending::stop << u"on-interrupt 1"_s;
        QTest::newRow("the agent killed") << Ending::killed << QString();
        QTest::newRow("quit mid-turn, then a new store") << Ending::quit << u"on-interrupt 0"_s;
    }

    void noSpinnerOnceNoTurnRuns()
    {
        QFETCH(Ending, ending);
        QFETCH(QString, onInterrupt);
        PaneFixture f;
        QStringList steps;
        if (!onInterrupt.isEmpty())
            steps << onInterrupt;
        // toolu_done gets its result; toolu_edit and toolu_open get none. The turn then holds at
        // the wait with toolu_open still spinning.
        steps << u"print "_s + toolUse(u"toolu_done"_s, u"Bash"_s, uR"({"command":"ls"})"_s)
              << u"print "_s + toolResult(u"toolu_done"_s, u"a.txt"_s)
              << u"print "_s + toolUse(u"toolu_edit"_s, u"Edit"_s,
                                       uR"({"file_path":"a.txt","old_string":"one","new_string":"two"})"_s)
              << u"print "_s + toolUse(u"toolu_open"_s, u"Bash"_s, uR"({"command":"sleep 600"})"_s) << u"wait"_s;
        // Placed after the wait, so the signal comes only when release(1) lets the script go on.
        if (ending == Ending::killed)
            steps << u"signal TERM"_s;
        f.agent->steps(steps);

        auto pane = f.pane();
        f.store->send(u"go"_s, f.w.id);
        QVERIFY(f.agent->waiting(1));
        // The store may still be reading when the agent waits. This call is printed last, so once
        // its card is there the earlier calls have been read too.
        QTRY_VERIFY(cardOf(pane.get(), u"toolu_open"_s));
        QCOMPARE(markOf(cardOf(pane.get(), u"toolu_open"_s)), u"spinner"_s);
        QCOMPARE(markOf(cardOf(pane.get(), u"toolu_done"_s)), QString());

        switch (ending) {
        case Ending::stop: f.store->stop(f.w.id); break;
        case Ending::killed: f.agent->release(1); break;
        case Ending::quit:
            // The application's quit: every agent interrupted, the store gone at once.
            pane.reset();
            // The old store is destroyed before the new one is made; a plain assignment would
            // build the new one while the old still lived. The pane goes first because it works on
            // the store.
            f.store->stopAll();
            f.store.reset();
            f.store = std::make_unique<AppStore>();
            pane = f.pane();
            break;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!f.store->isRunning(f.w.id), EventWait::defaultTimeoutMs);
        QTRY_COMPARE(pane->transcript()->workingRow(), nullptr);

        // Only the open Bash call is marked. The edit has no result either, yet its card is
        // expected to show no mark.
        QCOMPARE(markOf(cardOf(pane.get(), u"toolu_open"_s)), u"no result"_s);
        QCOMPARE(markOf(cardOf(pane.get(), u"toolu_done"_s)), QString());
        QCOMPARE(markOf(cardOf(pane.get(), u"toolu_edit"_s)), QString());
        QTRY_COMPARE(pane->transcript()->liveRows().last()->item().text, u"Stopped."_s);
        QCOMPARE(pane->transcript()->liveRows().last()->textView()->toPlainText(), u"Stopped."_s);

        // The call itself stays as the agent left it; the turn's end is stored once.
        QList<ChatItem> items = f.store->transcript(f.w.id);
        const auto open = std::find_if(items.cbegin(), items.cend(),
                                       [](const ChatItem& i) { return i.toolID == u"toolu_open"_s; });
        QVERIFY(open != items.cend());
        // The ending leaves the item alone: no output is made up and it does not count as failed,
        // so "no result" is not stored as a failure.
        QVERIFY(!open->output);
        QVERIFY(!open->failed);
        // Flushed so that the next store finds the transcript on disk.
        f.store->flushTranscripts();
        pane.reset();
        f.store = std::make_unique<AppStore>();
        items = f.store->transcript(f.w.id);
        // After a quit this is the third store to work on the transcript, and a repeated reading
        // must not add another "Stopped." to it.
        QCOMPARE(std::count_if(items.cbegin(), items.cend(), [](const ChatItem& i) { return i.text == u"Stopped."_s; }),
                 1);
        QCOMPARE(items.last().text, u"Stopped."_s);
    }
};

QM_TEST(StoppedTurnsTest)
#include "stoppedturns.moc"
