/*
 * Checks where the transcript is scrolled to while its content changes. Tests fill a chat with a
 * long conversation, let the view settle at its end, and then replay a turn, change items in the
 * store or press keys. Two readings tell the states apart: `isFollowing()` is true while the view
 * is still moving to the end, and `distanceToEnd()` is zero once it is there. An append brings the
 * view to the end from anywhere, whereas an item that grows in place must not move what a reader
 * further up is looking at.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "PaneFixture.h"

#include "features/chat/EmptyChat.h"
#include "features/chat/WorkingRow.h"

using namespace Qt::StringLiterals;
using namespace Pane;

// The transcript follows a turn to its end and otherwise holds still what the reader
// looks at.
class FollowingTest : public QObject {
    Q_OBJECT

private slots:
    void replayedTurn_data()
    {
        QTest::addColumn<AgentKind>("agent");
        QTest::addColumn<QString>("recording");
        QTest::addColumn<QString>("working");
        QTest::newRow("claude") << AgentKind::claude << u"claude/turn-tools.stdout"_s << u"Claude Code is working"_s;
        QTest::newRow("codex") << AgentKind::codex << u"codex/exec-tools.stdout"_s << u"Codex is working"_s;
    }

    void replayedTurn()
    {
        QFETCH(AgentKind, agent);
        QFETCH(QString, recording);
        QFETCH(QString, working);
        // The workspace's own agent is the other one: the chat's agent names the row.
        PaneFixture f(agent == AgentKind::claude ? AgentKind::codex : AgentKind::claude, {agent});
        f.fill(f.chat(1).id, conversation(40));
        f.agent->steps({u"replay "_s + TurnFixture::fixture(u"agents/"_s + recording) + u" 0.05"_s});
        auto pane = f.pane(1, QSize(820, 520));
        TranscriptView* view = pane->transcript();
        QVERIFY(settledAtEnd(view));

        // After each append the view is at the end or on its way there.
        int appended = 0;
        int followedAll = 0;
        // Connected after the pane was made: Qt calls direct connections in the order they were
        // made, so this check runs after the pane's own direct handlers have dealt with the
        // append.
        connect(f.store.get(), &AppStore::transcriptChanged, view,
                [&](const QUuid& chatId, AppStore::TranscriptChange what, int) {
                    if (chatId != f.chat(1).id || what != AppStore::TranscriptChange::appended)
                        return;
                    ++appended;
                    // Adds 1 for each append that passes, so the two counters are equal only if
                    // none was missed.
                    followedAll += view->isFollowing() || view->distanceToEnd() == 0;
                });
        bool sawWorking = false;
        connect(f.store.get(), &AppStore::transcriptChanged, view, [&] {
            if (view->workingRow()) {
                sawWorking = true;
                // A failed QCOMPARE returns from the lambda only, but the failure is still
                // recorded for the test.
                QCOMPARE(view->workingRow()->text(), working);
            }
        });
        f.store->send(u"go"_s, f.chat(1).id);
        // The start is awaited before the end, because the second condition already holds before
        // the turn begins.
        QVERIFY(QTest::qWaitFor([&] { return f.store->isRunning(f.chat(1).id); }, EventWait::defaultTimeoutMs));
        QVERIFY(QTest::qWaitFor([&] { return !f.store->isRunning(f.chat(1).id); }, EventWait::defaultTimeoutMs));
        QVERIFY(sawWorking);
        // Without a minimum, a replay that appended nothing would pass the next comparison as 0 =
        // 0.
        QVERIFY(appended > 3);
        QCOMPARE(followedAll, appended);
        QCOMPARE(view->workingRow(), nullptr);
        QVERIFY(settledAtEnd(view));

        // The live rows are contiguous items in transcript order, placed top to bottom.
        const QList<ChatItem> items = f.store->transcript(f.chat(1).id);
        const QList<ChatItemView*> rows = view->liveRows();
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows.last()->item(), items.last());
        // The rows cover the tail of the transcript: with 50 items and 12 rows, the first row
        // would belong to item 38.
        const qsizetype first = items.size() - rows.size();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i]->item().id, items[first + i].id);
            // QRect's `bottom()` is the last pixel inside the rectangle, so the next free one is
            // `bottom() + 1`.
            if (i > 0)
                QCOMPARE(rows[i]->geometry().top(), rows[i - 1]->geometry().bottom() + 1 + TranscriptView::kSpacing);
        }
        // At the end, the space below the last row is filled exactly by the spacing, the end
        // marker and the padding.
        QCOMPARE(rows.last()->geometry().bottom() + 1 + TranscriptView::kSpacing + TranscriptView::kBottomMarker
                     + TranscriptView::kVerticalPadding,
                 view->viewport()->height());
    }

    void scrolledUpHoldsStillUntilAnAppend()
    {
        PaneFixture f;
        f.fill(f.w.id, conversation(80));
        auto pane = f.pane();
        TranscriptView* view = pane->transcript();
        QVERIFY(settledAtEnd(view));

        // Up by two screens: output arriving for rows above, inside and below the view
        // moves nothing that is shown.
        QTest::keyClick(view, Qt::Key_PageUp);
        QTest::keyClick(view, Qt::Key_PageUp);
        QTest::qWait(50);
        QVERIFY(view->distanceToEnd() > 0);
        const auto [anchorId, anchorTop] = firstVisible(view);
        const QList<ChatItem> items = f.store->transcript(f.w.id);
        QList<int> tools;
        // Collects only tool items that have a live row, so the first, middle and last of them lie
        // around the part on screen. The item at `size - 2`, index 78 of 80, is added as one close
        // to the end.
        for (int i = 0; i < items.size(); ++i)
            if (items[i].kind == ChatItem::Kind::tool && view->row(items[i].id))
                tools << i;
        QVERIFY(tools.size() >= 3);
        const QString tall = u"line\n"_s.repeated(12);
        for (int i : {tools.first(), tools[tools.size() / 2], tools.last(), int(items.size()) - 2}) {
            const int scrollBefore = scroll(view);
            f.store->update(f.w.id, items[i].id, [&](ChatItem& item) { item.output = tall; });
            QTest::qWait(30);
            QVERIFY(!view->isFollowing());
            ChatItemView* anchor = view->row(anchorId);
            // The row is looked up again after each update and has to be alive before its position
            // can be read.
            QVERIFY(anchor);
            QCOMPARE(anchor->geometry().top(), anchorTop);
            // For an item that ends above the viewport the scroll value has to change to make up
            // for its growth, so there only the anchor's position is checked. For the others the
            // value itself must stay the same.
            if (view->itemRect(i).bottom() >= 0)
                QCOMPARE(scroll(view), scrollBefore);
        }

        // An append goes to the end: animated from a screen away, at once from further.
        f.store->append(f.w.id, item(ChatItem::Kind::notice, u"Compacted."_s));
        QVERIFY(!view->isFollowing());
        QCOMPARE(view->distanceToEnd(), 0);
        QTest::keyClick(view, Qt::Key_PageUp);
        f.store->append(f.w.id, item(ChatItem::Kind::notice, u"Compacted again."_s));
        QVERIFY(view->isFollowing());
        QVERIFY(settledAtEnd(view));

        // At the end, growth in place keeps the end in view.
        f.store->update(f.w.id, items[tools.last()].id, [&](ChatItem& item) { item.output = tall + tall; });
        // The last item is read afresh from the store, since two notices were appended after
        // `items` was copied.
        f.store->update(f.w.id, f.store->transcript(f.w.id).last().id,
                        [&](ChatItem& item) { item.text = u"Compacted.\n"_s.repeated(8); });
        // Growth in place keeps the end in view without the animated move that an append may
        // start.
        QVERIFY(!view->isFollowing());
        QTRY_COMPARE(view->distanceToEnd(), 0);

        // A narrower pane at the end stays at the end.
        pane->resize(560, 640);
        QTRY_COMPARE(view->distanceToEnd(), 0);
    }

    // Page keys move by exactly one viewport height, and Home and PageDown take effect at once.
    // End may take time to arrive, so it is checked by waiting.
    void keys()
    {
        PaneFixture f;
        f.fill(f.w.id, conversation(60));
        auto pane = f.pane();
        TranscriptView* view = pane->transcript();
        QVERIFY(settledAtEnd(view));
        const int page = view->viewport()->height();
        QTest::keyClick(view, Qt::Key_PageUp);
        QCOMPARE(view->distanceToEnd(), page);
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(scroll(view), 0);
        QCOMPARE(view->liveRows().first()->item(), f.store->transcript(f.w.id).first());
        QCOMPARE(view->liveRows().first()->geometry().top(), TranscriptView::kVerticalPadding);
        QTest::keyClick(view, Qt::Key_PageDown);
        QCOMPARE(scroll(view), page);
        QTest::keyClick(view, Qt::Key_End);
        QVERIFY(settledAtEnd(view));
    }

    void emptyThenWorking()
    {
        PaneFixture f;
        f.agent->steps({u"wait"_s});
        auto pane = f.pane();
        TranscriptView* view = pane->transcript();
        QVERIFY(view->emptyChat());
        QCOMPARE(view->workingRow(), nullptr);
        // Before anything is sent the empty chat stands at the top, the marker below it.
        QCOMPARE(view->emptyChat()->geometry().top(), TranscriptView::kVerticalPadding);
        f.store->send(u"go"_s, f.w.id);
        QVERIFY(f.agent->waiting(1));
        QTRY_VERIFY(view->workingRow());
        QCOMPARE(view->emptyChat(), nullptr);
        // The one live row is the message just sent; the working row is not counted among them and
        // stands below it.
        QCOMPARE(view->liveRows().size(), 1);
        QVERIFY(view->workingRow()->geometry().top() > view->liveRows().first()->geometry().bottom());
        f.agent->release(1);
        // The row goes only when the released process has ended, hence the longer timeout.
        QTRY_COMPARE_WITH_TIMEOUT(view->workingRow(), nullptr, EventWait::defaultTimeoutMs);
    }
};

QM_TEST(FollowingTest)
#include "following.moc"
