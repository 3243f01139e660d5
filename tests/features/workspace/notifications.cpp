/*
 * Posts commands on the shared AppBus, works the tabs and actions directly, and compares what a
 * WorkspaceView shows with what the store holds. A post names no view, so the cases that post
 * build their view first, to have something listening. Posts take effect before the call returns,
 * and most checks follow without a wait; keyboard focus is the exception and needs a shown, active
 * window. The main chat goes by the workspace's own id, which the tab cases rely on when they
 * compare selections.
 */
#include "TestRegistry.h"

#include "WorkspaceFixture.h"

#include "features/chat/ChatView.h"
#include "features/chat/Composer.h"
#include "features/chat/ComposerEditor.h"
#include "features/run/RunPanel.h"
#include "features/inspector/InspectorView.h"
#include "features/commands/AppBus.h"
#include "features/workspace/ChatTabBar.h"
#include "features/workspace/ChatTabButton.h"
#include "features/workspace/WorkspaceToolbar.h"
#include "features/workspace/WorkspaceView.h"
#include "shared/theme/AppearanceMode.h"

#include <QSignalSpy>
#include <QLineEdit>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// A step of a sequence: a posted tab, or the tool bar's Inspector button.
constexpr int kToggle = -1;

// Folds visibility and tab into one string, such as "hidden Terminal", so a data row can spell out
// the state after each step. The tab is still reported while the inspector is hidden.
QString state(const WorkspaceView& view)
{
    return (view.showChanges() ? u"shown "_s : u"hidden "_s) + rawValue(view.inspectorTab());
}

} // namespace

// The two commands for the shown workspace, and the chat tabs they and the user make.
class NotificationsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        GitFixture::configureHome();
    }

    // Tabs are stored as ints so that kToggle can stand in the same list. Each row needs as many
    // states as steps, because the test reads both with one index.
    void showInspectorTab_data()
    {
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QStringList>("states");
        const int terminal = int(InspectorTab::terminal);
        const int changes = int(InspectorTab::changes);
        const int run = int(InspectorTab::run);
        // From "shown Changes" the first post switches the tab, the second finds the terminal on
        // screen and hides the inspector, and the third brings it back.
        QTest::newRow("terminal three times")
            << QList<int>{terminal, terminal, terminal}
            << QStringList{u"shown Terminal"_s, u"hidden Terminal"_s, u"shown Terminal"_s};
        // Only a terminal that is on screen is hidden by a post. Here the button has already
        // hidden it, so the same post shows it again.
        QTest::newRow("terminal while hidden on terminal")
            << QList<int>{terminal, kToggle, terminal}
            << QStringList{u"shown Terminal"_s, u"hidden Terminal"_s, u"shown Terminal"_s};
        QTest::newRow("changes twice never hides")
            << QList<int>{changes, changes} << QStringList{u"shown Changes"_s, u"shown Changes"_s};
        // Hidden on Changes, the posted Run both shows the inspector and switches it; the later
        // posts only switch, as each names a tab other than the current one.
        QTest::newRow("another tab shows a hidden inspector")
            << QList<int>{kToggle, run, terminal, run}
            << QStringList{u"hidden Changes"_s, u"shown Run"_s, u"shown Terminal"_s, u"shown Run"_s};
    }
    void showInspectorTab()
    {
        QFETCH(QList<int>, steps);
        QFETCH(QStringList, states);
        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        AppStore store;
        WorkspaceView view(store, s.workspace.id);
        // Every row counts from this state, so a different starting tab would shift all the
        // expected strings.
        QCOMPARE(state(view), u"shown Changes"_s);
        for (int i = 0; i < steps.size(); ++i) {
            if (steps[i] == kToggle)
                view.workspaceToolbar()->inspectorAction()->trigger();
            else
                AppBus::shared().postShowInspectorTab(InspectorTab(steps[i]));
            QCOMPARE(state(view), states[i]);
            // Hiding removes the inspector altogether: the view returns null, not a hidden widget,
            // hence the guard below.
            QCOMPARE(view.inspector() != nullptr, view.showChanges());
            if (view.inspector())
                QCOMPARE(view.inspector()->tab(), view.inspectorTab());
        }
    }

    // The Run command hands the keyboard to the script field while the Run tab asks for a
    // script; with a script there is nothing to type, and the focus stays where it was.
    void runTabFocusesTheScriptField_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("fieldFocused");
        QTest::newRow("no run script") << QString() << true;
        QTest::newRow("a run script") << u"npm run dev"_s << false;
    }
    void runTabFocusesTheScriptField()
    {
        QFETCH(QString, script);
        QFETCH(bool, fieldFocused);
        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        Repo repo = s.repo.repo;
        repo.runScript = script;
        // The state is written before the store is made, so that the store starts with the
        // repository's script already set.
        StoreFixture::writeState({repo}, {s.workspace});
        AppStore store;
        WorkspaceView view(store, s.workspace.id);
        view.resize(1200, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // A widget gets keyboard focus only in an active window, so the view is shown and
        // activated before focus is set.
        view.activateWindow();
        auto* editor = view.findChild<ComposerEditor*>();
        QVERIFY(editor);
        // Focus starts in the composer in both rows, which makes a move to the script field, or
        // its absence, visible.
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());

        AppBus::shared().postShowInspectorTab(InspectorTab::run);
        auto* panel = qobject_cast<RunPanel*>(view.inspector()->panel());
        QVERIFY(panel);
        QCOMPARE(panel->showsSetup(), fieldFocused);
        if (fieldFocused) {
            QTRY_VERIFY(panel->scriptField()->hasFocus());
        } else {
            // A focus change could still arrive with a later event, so the loop runs briefly
            // before the check that nothing moved.
            QTest::qWait(50);
            QVERIFY(editor->hasFocus());
        }
    }

    // The user's own pick in the inspector counts: a posted terminal then hides it.
    void userPickCounts()
    {
        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        AppStore store;
        WorkspaceView view(store, s.workspace.id);
        // Set on the inspector itself, not through the bus; the view has to take the change over,
        // or the post below would show the terminal instead of hiding it.
        view.inspector()->setTab(InspectorTab::terminal);
        QCOMPARE(view.inspectorTab(), InspectorTab::terminal);
        AppBus::shared().postShowInspectorTab(InspectorTab::terminal);
        QVERIFY(!view.showChanges());
        QVERIFY(!view.inspector());
    }

    void newChatTab_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<AgentKind>("agent");
        QTest::newRow("main chat") << u"none"_s << AgentKind::claude;
        QTest::newRow("extra chat") << u"extra"_s << AgentKind::codex;
        // The id belongs to no chat, so the new tab gets the same agent as from the main chat.
        QTest::newRow("stale id") << u"stale"_s << AgentKind::claude;
    }
    // A new chat takes the agent of the chat it is opened from: Codex from the extra chat, Claude
    // from the main one. It is appended, selected and shown before the post returns.
    void newChatTab()
    {
        QFETCH(QString, selection);
        QFETCH(AgentKind, agent);
        const ChatTab extra = WorkspaceFixture::chat(u"Chat 2"_s, AgentKind::codex);
        WorkspaceFixture::Setup s = WorkspaceFixture::make({extra});
        AppStore store;
        WorkspaceView view(store, s.workspace.id);
        if (selection == u"extra"_s)
            view.selectChat(extra.id);
        else if (selection == u"stale"_s)
            view.selectChat(QUuid::createUuid());
        QCOMPARE(view.tabBar()->tabs().size(), 2);

        AppBus::shared().postNewChatTab();
        const QList<ChatTab> chats = store.chats(s.workspace.id);
        QCOMPARE(chats.size(), 3);
        const ChatTab made = chats.last();
        // The main chat and "Chat 2" make two, so the next one is "Chat 3".
        QCOMPARE(made.title, u"Chat 3"_s);
        QCOMPARE(made.agent, agent);
        QCOMPARE(view.selectedChat(), std::optional<QUuid>(made.id));
        QCOMPARE(view.shownChatId(), made.id);
        QVERIFY(view.forcesTabs());
        // The view is never shown here, so isVisible() would be false either way; isHidden() tells
        // whether the bar itself was hidden.
        QVERIFY(!view.tabBar()->isHidden());
        QCOMPARE(view.tabBar()->tabs().size(), 3);
        QVERIFY(view.tabBar()->tabs().last()->isSelected());
    }

    // Closing a tab: the selected one hands the selection to the main chat first; another
    // one leaves it where it was.
    void closeTab_data()
    {
        QTest::addColumn<bool>("closeSelected");
        QTest::newRow("selected") << true;
        QTest::newRow("not selected") << false;
    }
    void closeTab()
    {
        QFETCH(bool, closeSelected);
        const ChatTab second = WorkspaceFixture::chat(u"Chat 2"_s, AgentKind::codex);
        const ChatTab third = WorkspaceFixture::chat(u"Chat 3"_s, AgentKind::claude);
        WorkspaceFixture::Setup s = WorkspaceFixture::make({second, third});
        AppStore store;
        WorkspaceView view(store, s.workspace.id);
        // Tab 0 is the main chat, 1 is "Chat 2" and 2 is "Chat 3".
        view.tabBar()->tabs().at(1)->clicked();
        QCOMPARE(view.selectedChat(), std::optional<QUuid>(second.id));
        QCOMPARE(view.shownChatId(), second.id);
        QCOMPARE(view.chatPane()->chatId(), second.id);
        // The main chat's tab has no close button, so there is always a chat to fall back to.
        QVERIFY(!view.tabBar()->tabs().first()->closeButton());

        ChatTabButton* closing = view.tabBar()->tabs().at(closeSelected ? 1 : 2);
        closing->closeButton()->click();
        // Closing tab 1 leaves "Chat 3" in the store, closing tab 2 leaves "Chat 2"; with the main
        // chat that makes two either way.
        const QUuid left = closeSelected ? third.id : second.id;
        QCOMPARE(store.chats(s.workspace.id).size(), 2);
        QCOMPARE(store.chats(s.workspace.id).last().id, left);
        const QUuid shown = closeSelected ? s.workspace.id : second.id;
        // An empty selection also stands for the main chat, so it is read as the workspace's id
        // before comparing.
        QCOMPARE(view.selectedChat().value_or(s.workspace.id), shown);
        QCOMPARE(view.shownChatId(), shown);
        QCOMPARE(view.chatPane()->chatId(), shown);
        QCOMPARE(view.tabBar()->tabs().size(), 2);
        for (ChatTabButton* tab : view.tabBar()->tabs())
            QCOMPARE(tab->isSelected(), tab->chat().id == shown);
    }

    // A workspace with its main chat alone has no bar; a new tab brings it, and it stays
    // after that tab is closed again.
    void barStays()
    {
        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        AppStore store;
        WorkspaceView view(store, s.workspace.id);
        QVERIFY(view.tabBar()->isHidden());
        AppBus::shared().postNewChatTab();
        QVERIFY(!view.tabBar()->isHidden());
        // Dereferenced without a check: the post must already have selected the new chat.
        const QUuid made = *view.selectedChat();
        view.tabBar()->tabs().last()->closeButton()->click();
        QCOMPARE(store.chats(s.workspace.id).size(), 1);
        QCOMPARE(view.shownChatId(), s.workspace.id);
        // One chat is left, as at the start, yet the bar stays, so its visibility does not follow
        // from the count alone.
        QVERIFY(!view.tabBar()->isHidden());
        QCOMPARE(view.tabBar()->tabs().size(), 1);
        QVERIFY(view.tabBar()->tabs().first()->isSelected());
        QVERIFY(made != s.workspace.id);

        // A fresh view of the same workspace starts without it.
        WorkspaceView again(store, s.workspace.id);
        // The store is the same one, so what keeps the bar on screen belongs to the view and is
        // not saved with the chats.
        QVERIFY(again.tabBar()->isHidden());
    }

    // An id the store does not know: nothing drawn, no tool bar, both commands ignored;
    // and a workspace removed while shown behaves the same from then on.
    void unknownWorkspace()
    {
        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        AppStore store;
        WorkspaceView unknown(store, QUuid::createUuid());
        QCOMPARE(unknown.toolBar(), nullptr);
        QCOMPARE(unknown.title(), QString());
        QVERIFY(unknown.findChildren<QWidget*>().isEmpty());
        AppBus::shared().postNewChatTab();
        AppBus::shared().postShowInspectorTab(InspectorTab::terminal);
        // The store's one workspace still has just its main chat: the post did not fall through to
        // it from a view with an unknown id.
        QCOMPARE(store.chats(s.workspace.id).size(), 1);
        QVERIFY(unknown.findChildren<QWidget*>().isEmpty());

        WorkspaceView view(store, s.workspace.id);
        QSignalSpy titles(&view, &WorkspaceView::titleChanged);
        QCOMPARE(view.title(), u"feature"_s);
        // The view must react within this call: its title is empty and titleChanged has fired once
        // by the next lines.
        store.deleteArchived(s.workspace.id);
        QCOMPARE(view.title(), QString());
        QCOMPARE(titles.size(), 1);
        AppBus::shared().postNewChatTab();
        AppBus::shared().postShowInspectorTab(InspectorTab::terminal);
        QVERIFY(store.workspaces().isEmpty());
        // Still Changes, so the posted terminal was ignored.
        QCOMPARE(view.inspectorTab(), InspectorTab::changes);
        // Unlike the view with an unknown id, this one had built its widgets; they are hidden, not
        // absent.
        QVERIFY(view.splitter()->isHidden());
    }
};

// The class is declared in a .cpp file, so moc's output is included after it; without that its
// Q_OBJECT members would have no definitions.
QM_TEST(NotificationsTest)
#include "notifications.moc"
