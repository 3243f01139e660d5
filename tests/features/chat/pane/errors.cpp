/*
 * Checks the rows that a turn leaves when it fails, is stopped or has a message waiting behind it.
 * Messages go in through the store or the composer, the scripted agent holds a turn open or ends
 * it, and the tests compare the pane's rows with the store's transcript. Much of this happens in
 * another process, so a test waits for one state before it triggers the next.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "PaneFixture.h"

#include "features/chat/QueuedRow.h"
#include "shared/markdown/RichTextLabel.h"

using namespace Qt::StringLiterals;
using namespace Pane;

// What a turn leaves besides answers: errors and notices as rows, and queued messages
// moving from the composer into the transcript.
class PaneErrorsTest : public QObject {
    Q_OBJECT

    static ChatItemView* lastRow(ChatView* pane)
    {
        // Null while there are no rows, so a caller that cannot be sure of one tests the pointer
        // first, as the first wait below does.
        const QList<ChatItemView*> rows = pane->transcript()->liveRows();
        return rows.isEmpty() ? nullptr : rows.last();
    }

private slots:
    void missingAgentAndStop()
    {
        PaneFixture f;
        auto pane = f.pane();
        UserDefaults::standard().setValue(AgentSettings::claudePathKey, f.tmp->filePath(u"no-such-agent"_s));
        f.store->send(u"hello"_s, f.w.id);
        QTRY_VERIFY_WITH_TIMEOUT(lastRow(pane.get()) && lastRow(pane.get())->item().kind == ChatItem::Kind::error,
                                 EventWait::defaultTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!f.store->isRunning(f.w.id), EventWait::defaultTimeoutMs);
        const ChatItem error = f.store->transcript(f.w.id).last();
        QCOMPARE(lastRow(pane.get())->textView()->toPlainText(), error.text);
        QVERIFY(settledAtEnd(pane->transcript()));

        // Stopped while working: the working row goes and "Stopped." ends the turn.
        UserDefaults::standard().setValue(AgentSettings::claudePathKey, f.agent->program());
        f.agent->steps({u"wait"_s});
        f.store->send(u"again"_s, f.w.id);
        // Still call number 1: the failed start above never reached the scripted agent's program.
        QVERIFY(f.agent->waiting(1));
        QTRY_VERIFY(pane->transcript()->workingRow());
        f.store->stop(f.w.id);
        QTRY_VERIFY_WITH_TIMEOUT(!f.store->isRunning(f.w.id), EventWait::defaultTimeoutMs);
        QTRY_COMPARE(pane->transcript()->workingRow(), nullptr);
        QTRY_COMPARE(lastRow(pane.get())->item().text, u"Stopped."_s);
        QCOMPARE(lastRow(pane.get())->textView()->toPlainText(), u"Stopped."_s);
        QVERIFY(settledAtEnd(pane->transcript()));
    }

    void aQueuedMessageBecomesTheNextUserRow()
    {
        PaneFixture f;
        // The steps are set per call: the first turn stays open until it is released, the second
        // ends at once.
        f.agent->steps({u"wait"_s}, 1);
        f.agent->steps({u"exit 0"_s}, 2);
        auto pane = f.pane();
        pane->composer()->setDraft(u"first"_s);
        pane->composer()->send();
        // The first turn must be running before the second message is sent, or that message would
        // not be queued.
        QVERIFY(f.agent->waiting(1));
        pane->composer()->setDraft(u"second"_s);
        pane->composer()->send();
        QTRY_COMPARE(pane->composer()->queuedRows().size(), 1);
        QCOMPARE(pane->draft(), QString());
        f.agent->release(1);
        // Waiting for the second call first makes sure that the end awaited next is that of the
        // second turn.
        QTRY_COMPARE_WITH_TIMEOUT(f.agent->calls(), 2, EventWait::defaultTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!f.store->isRunning(f.w.id), EventWait::defaultTimeoutMs);
        QTRY_COMPARE(pane->composer()->queuedRows().size(), 0);
        QStringList users;
        for (ChatItemView* row : pane->transcript()->liveRows())
            if (row->item().kind == ChatItem::Kind::user)
                users << row->item().text;
        QCOMPARE(users, (QStringList{u"first"_s, u"second"_s}));
        QVERIFY(settledAtEnd(pane->transcript()));
    }
};

QM_TEST(PaneErrorsTest)
#include "errors.moc"
