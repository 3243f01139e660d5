/*
 * Runs a scripted agent turn that rewrites a.txt, then drives the pane's revert box by button or
 * Escape and checks the draft, the transcript and the file on disk together. The turn has to be
 * finished before the pane is asked to revert, and the code that answers the box hooks its opening
 * signal, so it is connected before the revert is requested. The second test uses another chat of
 * the same workspace to see the offer withdrawn, and an answer given too late ignored.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "PaneFixture.h"

#include "features/chat/EmptyChat.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace TurnFixture;

// Reverting to before a message: confirmed in a box, offered only while no chat of the
// workspace runs.
class RevertPaneTest : public QObject {
    Q_OBJECT

    // A finished turn of the main chat that changed a.txt; answers its user item.
    static ChatItem sentAndChanged(PaneFixture& f)
    {
        // The last argument is the number of the agent call the script is for, so this has to be
        // set before the send that makes call 1.
        f.agent->steps({u"write a.txt changed"_s}, 1);
        f.store->send(u"change a"_s, f.w.id);
        // A store that is not running could also mean the turn has yet to begin; the call count
        // rules that out.
        if (!QTest::qWaitFor([&] { return f.agent->calls() == 1 && !f.store->isRunning(f.w.id); },
                             EventWait::defaultTimeoutMs))
            qWarning("the turn did not end");
        // value(0) gives a default item when the transcript is empty, so the caller checks the
        // item before relying on it.
        return f.store->transcript(f.w.id).value(0);
    }

    // Clicks the box's button `name` as soon as the box opens.
    static void answer(ChatView* pane, const QString& name)
    {
        // The timer lets the signal's other handlers return before the box is answered, and with
        // the box as its context a box destroyed earlier cancels the click. The connection lasts
        // as long as the pane, so it would answer later boxes too.
        QObject::connect(pane, &ChatView::revertBoxOpened, pane, [name](QMessageBox* box) {
            QTimer::singleShot(20, box, [box, name] {
                if (name == u"escape"_s)
                    QTest::keyClick(box, Qt::Key_Escape);
                else
                    box->findChild<QAbstractButton*>(name)->click();
            });
        });
    }

private slots:
    void revertAndCancel_data()
    {
        // The values are object names for findChild, except escape, which answer() turns into a
        // key press and which must end like cancel.
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("reverted");
        QTest::newRow("revert") << u"revert"_s << true;
        QTest::newRow("cancel") << u"cancel"_s << false;
        QTest::newRow("escape") << u"escape"_s << false;
    }

    void revertAndCancel()
    {
        QFETCH(QString, button);
        QFETCH(bool, reverted);
        PaneFixture f;
        const ChatItem message = sentAndChanged(f);
        QCOMPARE(message.kind, ChatItem::Kind::user);
        QVERIFY(message.checkpoint);
        QCOMPARE(readText(f.w.path + u"/a.txt"_s), u"changed\n"_s);
        const QList<ChatItem> before = f.store->transcript(f.w.id);

        auto pane = f.pane();
        pane->composer()->setDraft(u"unsent words"_s);
        ChatItemView* row = pane->transcript()->row(message.id);
        QVERIFY(row);
        QVERIFY(row->canRevert());
        QString text;
        QString informative;
        // The texts are copied while the box is open, because they are compared after it has
        // closed.
        connect(pane.get(), &ChatView::revertBoxOpened, pane.get(), [&](QMessageBox* box) {
            text = box->text();
            informative = box->informativeText();
            QCOMPARE(box->windowModality(), Qt::WindowModal);
        });
        answer(pane.get(), button);
        emit row->revertRequested(message.id);
        // A box that never opened would pass this wait too; the text comparisons below prove that
        // one did.
        QVERIFY(QTest::qWaitFor([&] { return !pane->revertBox(); }, EventWait::defaultTimeoutMs));
        QCOMPARE(text, u"Revert to before this message?"_s);
        QCOMPARE(informative, u"Files in lima go back to how they were when you sent it, and this message and "
                              "everything after it are removed. Files git ignores (like node_modules) are left "
                              "alone."_s);
        if (reverted) {
            // The reverted message's text takes the place of the unsent words. It was the first
            // item, so nothing is left in the transcript, and a.txt is back to its content from
            // before the turn.
            QCOMPARE(pane->draft(), u"change a"_s);
            QTRY_COMPARE_WITH_TIMEOUT(f.store->transcript(f.w.id), QList<ChatItem>{}, EventWait::defaultTimeoutMs);
            QCOMPARE(readText(f.w.path + u"/a.txt"_s), u"one\n"_s);
            QTRY_VERIFY(pane->transcript()->emptyChat());
            QCOMPARE(pane->transcript()->liveRows(), QList<ChatItemView*>{});
        } else {
            // Nothing signals that no revert happened, so a fixed wait gives a wrong one time to
            // show.
            QTest::qWait(100);
            QCOMPARE(pane->draft(), u"unsent words"_s);
            QCOMPARE(f.store->transcript(f.w.id), before);
            QCOMPARE(readText(f.w.path + u"/a.txt"_s), u"changed\n"_s);
        }
    }

    void noneWhileAnotherChatOfTheWorkspaceRuns()
    {
        PaneFixture f(AgentKind::claude, {AgentKind::codex});
        const ChatItem message = sentAndChanged(f);
        // Calls are counted across both chats: sentAndChanged used call 1, so the two sends to the
        // second chat are calls 2 and 3.
        f.agent->steps({u"wait"_s}, 2);
        f.agent->steps({u"wait"_s}, 3);
        auto pane = f.pane();
        ChatItemView* row = pane->transcript()->row(message.id);
        QVERIFY(row && row->canRevert());

        f.store->send(u"elsewhere"_s, f.chat(1).id);
        QVERIFY(f.agent->waiting(2));
        // The row is looked up by id on each poll, so the check does not depend on the view
        // keeping the same widget.
        QTRY_VERIFY(!pane->transcript()->row(message.id)->canRevert());
        // Calling revert directly goes past the row's offer and tests the pane's own refusal while
        // call 2 is held.
        pane->revert(message);
        QCOMPARE(pane->revertBox(), nullptr);
        f.agent->release(2);
        QTRY_VERIFY_WITH_TIMEOUT(pane->transcript()->row(message.id)->canRevert(), EventWait::defaultTimeoutMs);

        // A turn that starts while the box is open: the answer is no longer carried out.
        pane->composer()->setDraft(u"unsent words"_s);
        pane->revert(message);
        QVERIFY(pane->revertBox());
        f.store->send(u"elsewhere again"_s, f.chat(1).id);
        QVERIFY(f.agent->waiting(3));
        // This test never calls answer(), so the box stays open until this click, which comes once
        // call 3 is known to be running.
        pane->revertBox()->findChild<QAbstractButton*>(u"revert"_s)->click();
        QTest::qWait(100);
        // A revert carried out would change all three: the draft to "change a", the first item
        // gone, and the file back to "one".
        QCOMPARE(pane->draft(), u"unsent words"_s);
        QCOMPARE(f.store->transcript(f.w.id).value(0).id, message.id);
        QCOMPARE(readText(f.w.path + u"/a.txt"_s), u"changed\n"_s);
        f.agent->release(3);
        QTRY_VERIFY_WITH_TIMEOUT(!f.store->isRunning(f.w.id), EventWait::defaultTimeoutMs);
    }
};

QM_TEST(RevertPaneTest)
#include "revert.moc"
