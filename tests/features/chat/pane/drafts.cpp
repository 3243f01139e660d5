/*
 * Checks how a chat pane picks up text left for it in the store. A test sets a pending draft under
 * a chat's id, and the pane moves it into its composer once the pane is on screen and the composer
 * is empty, which also removes it from the store. The main chat goes by the workspace's id, an
 * extra chat by its own.
 */
#include "TestRegistry.h"

#include "PaneFixture.h"

#include "features/chat/ComposerEditor.h"

#include <QApplication>

using namespace Qt::StringLiterals;

// Text reaches a chat's draft from outside through the store's pending draft.
class DraftsTest : public QObject {
    Q_OBJECT

private slots:
    void takenWhenShownAndOnlyForItsChat()
    {
        PaneFixture f(AgentKind::claude, {AgentKind::claude});
        f.store->setPendingDraft(f.w.id, u"Fix issue #12: <crash> & burn"_s);
        f.store->setPendingDraft(f.chat(1).id, u"for the other chat"_s);
        auto pane = f.pane();
        QTRY_COMPARE(pane->draft(), u"Fix issue #12: <crash> & burn"_s);
        QCOMPARE(f.store->pendingDraft(f.w.id), std::nullopt);
        QCOMPARE(f.store->pendingDraft(f.chat(1).id), u"for the other chat"_s);
        QTRY_VERIFY(pane->composer()->editor()->hasFocus());

        // Shown again: nothing left to take, the draft stays as written.
        pane->composer()->setDraft(u"edited"_s);
        pane->hide();
        pane->show();
        // Nothing should happen here, so there is no condition to wait for; the pause gives a
        // mistaken second take time to show.
        QTest::qWait(50);
        QCOMPARE(pane->draft(), u"edited"_s);
    }

    void arrivingWhileShown_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<bool>("leftInStore");
        QTest::newRow("empty draft: taken") << QString() << u"from a link"_s << false;
        QTest::newRow("typed text: left") << u"my own words"_s << u"my own words"_s << true;
    }

    void arrivingWhileShown()
    {
        QFETCH(QString, typed);
        QFETCH(QString, draft);
        QFETCH(bool, leftInStore);
        PaneFixture f;
        auto pane = f.pane();
        // Lets the work started by showing the pane run before the composer is filled and a draft
        // arrives.
        QTest::qWait(20);
        pane->composer()->setDraft(typed);
        f.store->setPendingDraft(f.w.id, u"from a link"_s);
        QTest::qWait(20);
        QCOMPARE(pane->draft(), draft);
        QCOMPARE(f.store->pendingDraft(f.w.id).has_value(), leftInStore);

        // A hidden pane takes nothing until it comes on screen.
        if (leftInStore) {
            // Hidden before the composer is emptied, because an empty composer on screen could
            // take the text still waiting in the store.
            pane->hide();
            pane->composer()->setDraft({});
            f.store->setPendingDraft(f.w.id, u"later"_s);
            QCOMPARE(pane->draft(), QString());
            pane->show();
            QTRY_COMPARE(pane->draft(), u"later"_s);
        }
    }

    void workspaceChangesKeepTheDraft()
    {
        PaneFixture f;
        auto pane = f.pane();
        pane->composer()->setDraft(u"half written"_s);
        f.store->setStatus(f.w.id, WorkspaceStatus::inReview);
        f.store->setAgent(f.w.id, AgentKind::codex);
        // Shows first that the change reached the pane; otherwise an unchanged draft would prove
        // nothing.
        QCOMPARE(pane->chat().agent, AgentKind::codex);
        QCOMPARE(pane->draft(), u"half written"_s);
    }
};

QM_TEST(DraftsTest)
#include "drafts.moc"
