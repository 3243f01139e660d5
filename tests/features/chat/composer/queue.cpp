/*
 * Drives a composer through a turn that the fixture's agent holds open, checking which buttons,
 * hint and placeholder show before, during and after it. Messages entered while the turn runs
 * become queued rows, mirrored by the store's queue under the workspace's id, and stopping the
 * turn drops them. A second test checks that the running state belongs to one chat and not to the
 * whole workspace. Each test builds its own fixture, so no state passes between them.
 */
#include "TestRegistry.h"

#include "ComposerFixture.h"
#include "EventWait.h"

#include "features/chat/ComposerControls.h"
#include "features/chat/QueuedRow.h"
#include "shared/components/ElidedLabel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;

class ComposerQueueTest : public QObject {
    Q_OBJECT

private slots:
    void whileATurnWaits()
    {
        ComposerFixture f;
        f.agent->steps({u"wait"_s});
        auto composer = f.composer(false);
        ComposerControls* controls = composer->controls();
        QVERIFY(controls->sendButton()->isVisible());
        QVERIFY(!controls->sendButton()->isEnabled());
        QCOMPARE(controls->hint()->text(), u"Enter to send · Shift+Enter for a new line"_s);

        composer->setDraft(u"first"_s);
        QVERIFY(controls->sendButton()->isEnabled());
        press(composer->editor(), Qt::Key_Return);
        // The turn has to be under way before the checks below: Return sends when the composer is
        // idle but queues while a turn runs.
        QVERIFY(f.agent->waiting(1));
        QVERIFY(composer->isRunning());
        QCOMPARE(composer->editor()->placeholder()->text(),
                 u"Claude Code is working. Your next message will wait in line…"_s);
        QCOMPARE(controls->hint()->text(), u"Ctrl+. to stop"_s);
        QVERIFY(!controls->sendButton()->isVisible());
        QVERIFY(controls->stopButton()->isVisible());
        // The queue button needs text.
        QVERIFY(!controls->queueButton()->isVisible());
        composer->setDraft(u"  \n"_s);
        QVERIFY(!controls->queueButton()->isVisible());

        // Return queues: a row, the draft cleared.
        composer->setDraft(u"second\nline"_s);
        QVERIFY(controls->queueButton()->isVisible());
        press(composer->editor(), Qt::Key_Return);
        QCOMPARE(composer->draft(), QString());
        QCOMPARE(composer->queuedRows().size(), 1);
        QueuedRow* row = composer->queuedRows()[0];
        // The row's label shows the line feed as a space, while the message keeps it for sending.
        QCOMPARE(row->textLabel()->text(), u"second line"_s);
        QCOMPARE(row->message().text, u"second\nline"_s);

        // The queue button queues too, after the first.
        composer->setDraft(u"third"_s);
        controls->queueButton()->click();
        QCOMPARE(composer->draft(), QString());
        QTRY_COMPARE(composer->queuedRows().size(), 2);
        QCOMPARE(composer->queuedRows()[1]->message().text, u"third"_s);

        // "xmark" removes its own message.
        composer->queuedRows()[0]->removeButton()->click();
        QTRY_COMPARE(composer->queuedRows().size(), 1);
        // The store has to agree with the rows: with the first message gone, "third" is the one
        // left in both.
        QCOMPARE(f.store->queued(f.w.id).size(), 1);
        QCOMPARE(f.store->queued(f.w.id)[0].text, u"third"_s);

        // Stop ends the turn, drops the queue and brings back send.
        controls->stopButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!composer->isRunning(), EventWait::defaultTimeoutMs);
        QVERIFY(controls->sendButton()->isVisible());
        QVERIFY(!controls->stopButton()->isVisible());
        QTRY_VERIFY(composer->queuedRows().isEmpty());
        bool stopped = false;
        for (const ChatItem& item : f.store->transcript(f.w.id))
            stopped = stopped || item.text == u"Stopped."_s;
        QVERIFY(stopped);
        // Only "first" reached the agent: "second" was removed by hand, and "third" was dropped by
        // the stop rather than sent when the turn ended.
        QCOMPARE(f.sent(), QStringList{u"first"_s});
    }

    // The main chat's id is the workspace's: an extra chat's turn is not the main chat's.
    void anotherChatsTurn()
    {
        ComposerFixture f;
        const std::optional<QUuid> extra = f.store->addChat(f.w.id, AgentKind::claude);
        QVERIFY(extra);
        // Set before either composer is built, so each has to read the state when it is
        // constructed.
        f.store->setRunning(*extra, true);
        auto main = f.composer(false);
        QVERIFY(!main->isRunning());
        QVERIFY(main->controls()->sendButton()->isVisible());
        auto other = std::make_unique<Composer>(*f.store, *f.store->workspace(f.w.id), f.store->chats(f.w.id).value(1));
        QVERIFY(other->isRunning());
        // This composer already exists, so it has to follow the store's change, and at once, as
        // the next check does not wait.
        f.store->setRunning(*extra, false);
        QVERIFY(!other->isRunning());
    }
};

QM_TEST(ComposerQueueTest)
#include "queue.moc"
