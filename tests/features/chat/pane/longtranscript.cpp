#include "TestRegistry.h"

#include "EventWait.h"
#include "PaneFixture.h"

#include "features/chat/ToolCard.h"

#include <QScrollBar>

using namespace Qt::StringLiterals;
using namespace Pane;

// A long transcript keeps only the rows near the viewport.
class LongTranscriptTest : public QObject {
    Q_OBJECT

    // Every live row lies within three screens of the viewport.
    static bool rowsNearViewport(TranscriptView* view)
    {
        const int screen = view->viewport()->height();
        for (ChatItemView* row : view->liveRows()) {
            if (row->geometry().bottom() < -3 * screen || row->geometry().top() > 4 * screen) {
                qWarning() << "a live row at" << row->geometry() << "for a screen of" << screen;
                return false;
            }
        }
        return true;
    }

    // A long conversation written to disk, and a new store that has not read it yet.
    static QList<ChatItem> savedByAnEarlierRun(PaneFixture& f)
    {
        f.fill(f.w.id, conversation(2000));
        const QList<ChatItem> saved = f.store->transcript(f.w.id);
        f.store->persistTranscript(f.w.id);
        f.store->flushTranscripts();
        f.store = std::make_unique<AppStore>();
        return saved;
    }

private slots:
    void rowsLiveOnlyNearTheViewport()
    {
        PaneFixture f;
        f.fill(f.w.id, conversation(2000));
        auto pane = f.pane();
        TranscriptView* view = pane->transcript();
        QVERIFY(settledAtEnd(view));
        QCOMPARE(view->liveRows().last()->item(), f.store->transcript(f.w.id).last());

        // A card opened at the end is still open after a trip to the top and back.
        ChatItemView* toolRow = nullptr;
        for (ChatItemView* row : view->liveRows())
            if (row->toolCard() && row->geometry().top() >= 0)
                toolRow = row;
        QVERIFY(toolRow);
        const QUuid toolId = toolRow->item().id;
        const bool wasOpen = toolRow->toolCard()->isOpen();
        toolRow->toolCard()->toggle();
        QTRY_COMPARE(view->row(toolId)->toolCard()->isOpen(), !wasOpen);

        int most = 0;
        for (int step = 0; scroll(view) > 0 && step < 5000; ++step) {
            QTest::keyClick(view, Qt::Key_PageUp);
            QCoreApplication::processEvents();
            QVERIFY(rowsNearViewport(view));
            most = std::max(most, int(view->liveRows().size()));
        }
        QCOMPARE(scroll(view), 0);
        QVERIFY2(most < 120, qPrintable(QString::number(most)));
        QCOMPARE(view->row(toolId), nullptr);
        QCOMPARE(view->liveRows().first()->item(), f.store->transcript(f.w.id).first());

        QTest::keyClick(view, Qt::Key_End);
        QVERIFY(settledAtEnd(view));
        QTRY_VERIFY(view->row(toolId));
        QCOMPARE(view->row(toolId)->toolCard()->isOpen(), !wasOpen);
    }

    // Only the rows on screen are made before the transcript is first drawn; those around
    // them follow that paint.
    void rowsAheadWaitForTheFirstPaint()
    {
        PaneFixture f;
        f.fill(f.w.id, conversation(200));
        ChatView pane(*f.store, *f.store->workspace(f.w.id), f.chat());
        pane.resize(820, 640);
        pane.setUpdatesEnabled(false);
        pane.show();
        TranscriptView* view = pane.transcript();
        QTest::qWait(100);
        const QList<ChatItemView*> early = view->liveRows();
        QVERIFY(!early.isEmpty());
        for (ChatItemView* row : early)
            QVERIFY(row->geometry().bottom() >= 0 && row->geometry().top() < view->viewport()->height());

        pane.setUpdatesEnabled(true);
        QTRY_VERIFY(view->liveRows().size() > early.size());
        QCOMPARE(view->liveRows().last()->item(), f.store->transcript(f.w.id).last());
    }

    // A saved transcript read before the pane was first drawn waits for that paint too.
    void aSavedTranscriptReadBeforeThePaintFollowsIt()
    {
        PaneFixture f;
        const QList<ChatItem> saved = savedByAnEarlierRun(f);

        ChatView pane(*f.store, *f.store->workspace(f.w.id), f.chat());
        TranscriptView* view = pane.transcript();
        pane.resize(820, 640);
        pane.setUpdatesEnabled(false);
        pane.show();
        QTRY_VERIFY_WITH_TIMEOUT(f.store->isTranscriptLoaded(f.w.id), EventWait::defaultTimeoutMs);
        QTest::qWait(50);
        QVERIFY(view->liveRows().isEmpty());
        QCOMPARE(view->emptyChat(), nullptr);

        pane.setUpdatesEnabled(true);
        QTRY_VERIFY(!view->liveRows().isEmpty());
        QVERIFY(settledAtEnd(view));
        QCOMPARE(view->liveRows().last()->item(), saved.last());
    }

    // A long transcript saved by an earlier run is read after the pane is up: no empty
    // chat shows meanwhile, and its rows come scrolled to the newest.
    void aSavedTranscriptComesAfterThePaneAtItsEnd()
    {
        PaneFixture f;
        const QList<ChatItem> saved = savedByAnEarlierRun(f);

        // Checked before the event loop runs: the read reports through it.
        auto pane = std::make_unique<ChatView>(*f.store, *f.store->workspace(f.w.id), f.chat());
        TranscriptView* view = pane->transcript();
        QVERIFY(!f.store->isTranscriptLoaded(f.w.id));
        QCOMPARE(view->emptyChat(), nullptr);
        pane->resize(820, 640);
        pane->show();
        QTRY_VERIFY(!view->liveRows().isEmpty());
        QVERIFY(settledAtEnd(view));
        QCOMPARE(view->emptyChat(), nullptr);
        QCOMPARE(f.store->transcript(f.w.id), saved);
        QCOMPARE(view->liveRows().last()->item(), saved.last());
    }

    void anUpdateReplacesNoOtherRow()
    {
        PaneFixture f;
        f.fill(f.w.id, conversation(2000));
        auto pane = f.pane();
        TranscriptView* view = pane->transcript();
        QVERIFY(settledAtEnd(view));
        QTest::qWait(100);
        const QList<ChatItemView*> before = view->liveRows();
        QList<QPointer<ChatItemView>> guards(before.begin(), before.end());
        const ChatItem target = before[before.size() / 2]->item();
        f.store->update(f.w.id, target.id, [](ChatItem& item) { item.text += u" (edited)"_s; });
        QCOMPARE(view->liveRows(), before);
        for (const QPointer<ChatItemView>& row : guards)
            QVERIFY(row);
        QVERIFY(view->row(target.id)->item().text.endsWith(u" (edited)"_s));
    }

    // An item measured once, then changed while its row is gone, is not laid out at the
    // height its old content measured at that width, and shows the new one when it comes back.
    void anItemChangedOffScreenIsNotLaidOutAsBefore_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("updated") << false;
        QTest::newRow("whole transcript set") << true;
    }

    void anItemChangedOffScreenIsNotLaidOutAsBefore()
    {
        QFETCH(bool, reset);
        PaneFixture f;
        f.fill(f.w.id, conversation(2000));
        auto pane = f.pane();
        TranscriptView* view = pane->transcript();
        QVERIFY(settledAtEnd(view));
        const ChatItem first = f.store->transcript(f.w.id).first();
        view->verticalScrollBar()->setValue(0);
        QTRY_VERIFY(view->row(first.id));
        const int measured = view->itemRect(0).height();
        view->scrollToEnd(false);
        QTRY_VERIFY(!view->row(first.id));

        const QString longer = QStringList(40, u"A line of the message, changed."_s).join(u'\n');
        if (reset) {
            QList<ChatItem> items = f.store->transcript(f.w.id);
            items.first().text = longer;
            f.store->setTranscript(f.w.id, items);
        } else {
            f.store->update(f.w.id, first.id, [&](ChatItem& item) { item.text = longer; });
        }
        QVERIFY(!view->row(first.id));
        // Heights are worked out again for a new width, and again on the way back.
        const QSize size = pane->size();
        pane->resize(size.width() - 200, size.height());
        QTRY_VERIFY(view->itemRect(0).width() < size.width() - 150);
        pane->resize(size);
        QTRY_VERIFY(view->itemRect(0).width() > size.width() - 150);
        QVERIFY(!view->row(first.id));
        QVERIFY2(view->itemRect(0).height() > 4 * measured, "the old content's measured height was kept");

        view->verticalScrollBar()->setValue(0);
        QTRY_VERIFY(view->row(first.id));
        QCOMPARE(view->row(first.id)->item().text, longer);
        QCOMPARE(view->itemRect(0).height(), view->row(first.id)->heightForWidth(view->itemRect(0).width()));
    }
};

QM_TEST(LongTranscriptTest)
#include "longtranscript.moc"
