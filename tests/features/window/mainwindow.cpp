/*
 * Drives a real MainWindow over an AppStore and checks what it shows: the detail view, the error
 * alert, the folder picker's results, the command palette, keyboard focus and agent probes. A test
 * that needs workspaces writes them first, then builds the store, then the window, and acts
 * through the store, the AppBus or simulated keys and clicks. The window swaps its detail view in
 * a queued update, so tests keep a pointer to the old view, make the change and wait for the
 * pointer to differ. Cleanup closes leftover top-level windows before the next test.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "RepoFixture.h"
#include "ScriptedFolderPicker.h"
#include "StoreFixture.h"
#include "TurnFixture.h"

#include "core/appstore/AppStore.h"
#include "features/chat/ChatView.h"
#include "features/chat/Composer.h"
#include "features/chat/ComposerEditor.h"
#include "features/chat/ToolCardHeader.h"
#include "features/inspector/InspectorView.h"
#include "features/window/ErrorAlert.h"
#include "features/window/MainWindow.h"
#include "features/window/PaletteOverlay.h"
#include "features/window/Sidebar.h"
#include "features/window/WorkspaceRow.h"
#include "features/palette/CommandPalette.h"
#include "features/sheets/CloneSheet.h"
#include "features/commands/AppBus.h"
#include "features/welcome/WelcomeView.h"
#include "features/workspace/WorkspaceView.h"
#include "shared/models/ChatItem.h"
#include "shared/theme/AppearanceMode.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Waits for the queued detail update after a change of the store.
bool settles(MainWindow& window, QWidget* old)
{
    // Compares pointers, so the old view must be noted before the event loop runs again; noted
    // later, it would already be the new one and the wait would end in false at the timeout.
    return QTest::qWaitFor([&] { return window.detail() != old; }, EventWait::defaultTimeoutMs);
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    Repo r = StoreFixture::repo(u"shop"_s);
    // Both stay default-made until writeTwo() runs, so a test must call it before it uses their
    // ids.
    Workspace a;
    Workspace b;

    // Call this before building the AppStore, so that the store starts with both workspaces. The
    // last argument is the time of creation, which makes alpha the later of the two.
    void writeTwo()
    {
        a = StoreFixture::workspace(r, u"alpha"_s, 2);
        b = StoreFixture::workspace(r, u"beta"_s, 1);
        StoreFixture::writeState({r}, {a, b});
    }

    // The window at its default size, on alpha's workspace with the inspector on screen.
    static WorkspaceView* showWithInspector(MainWindow& window)
    {
        window.resize(1360, 860);
        window.show();
        // QVERIFY returns without a value and so can't be used in a function that returns a
        // pointer. Failures come back as null instead, for the caller's QVERIFY(view) to report.
        if (!QTest::qWaitForWindowExposed(&window))
            return nullptr;
        window.activateWindow();
        WorkspaceView* view = nullptr;
        // The cast gives null while the welcome view is still up, so the wait goes on until the
        // queued update has put a workspace view there.
        if (!QTest::qWaitFor([&] { return (view = qobject_cast<WorkspaceView*>(window.detail())); }))
            return nullptr;
        view->setShowChanges(true);
        return QTest::qWaitFor([&] { return view->inspectorOnScreen(); }) ? view : nullptr;
    }

private slots:
    void initTestCase()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        GitFixture::configureHome();
    }
    void init() { StoreFixture::reset(); }
    // Runs after a failed test too. The test's own window and store were locals and are gone by
    // now, so this deals with top-level widgets that outlived them.
    void cleanup()
    {
        // Nothing a test left open may sit over the next one.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        // One pass of the event loop, which also carries out deferred deletions, so closed widgets
        // are gone before the next test starts.
        QTest::qWait(0);
    }

    void detailFollowsTheSelection()
    {
        writeTwo();
        AppStore store;
        MainWindow window(store);
        window.resize(1360, 860);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The store has two workspaces but no selection yet, and that alone is enough for the
        // welcome view.
        QVERIFY(qobject_cast<WelcomeView*>(window.detail()));
        QCOMPARE(window.windowTitle(), u"Quillmere"_s);
        QVERIFY(window.findChildren<QToolBar*>().isEmpty());

        // A burst of changes makes one view, for where it ended.
        QPointer<QWidget> welcome = window.detail();
        // No event loop runs between the two calls, so the queued update finds alpha selected and
        // beta is never shown.
        store.select(b.id);
        store.select(a.id);
        QVERIFY(settles(window, welcome));
        // A QPointer turns null when its widget is deleted, so this proves the old view was
        // destroyed and not just hidden.
        QVERIFY(welcome.isNull());
        QPointer<QWidget> first = window.detail();
        QCOMPARE(window.windowTitle(), u"alpha"_s);
        QToolBar* bar = window.findChild<QToolBar*>();
        QVERIFY(bar);
        QCOMPARE(bar->parentWidget(), window.menuRow());

        // The same workspace again keeps its view; another one replaces it, and going
        // back makes a fresh one.
        store.select(a.id);
        // Nothing happening can't be waited for, so the queue gets 50 ms in which a wrong rebuild
        // would show.
        QTest::qWait(50);
        QCOMPARE(window.detail(), first.data());
        store.select(b.id);
        QVERIFY(settles(window, first));
        QVERIFY(first.isNull());
        QCOMPARE(window.windowTitle(), u"beta"_s);
        QPointer<QWidget> second = window.detail();
        store.select(a.id);
        QVERIFY(settles(window, second));
        QVERIFY(window.detail());
        // Three workspace views have been made by now; a single tool bar means the replaced views
        // took theirs with them.
        QCOMPARE(window.findChildren<QToolBar*>().size(), 1);

        // The shown workspace goes away: back to the welcome view, without a tool bar.
        QPointer<QWidget> third = window.detail();
        // Alpha is still the shown workspace when it drops out of the list, so the window has to
        // notice the missing workspace without a call to select().
        store.setWorkspaces({b});
        QVERIFY(settles(window, third));
        QVERIFY(qobject_cast<WelcomeView*>(window.detail()));
        QCOMPARE(window.windowTitle(), u"Quillmere"_s);
        QVERIFY(window.findChildren<QToolBar*>().isEmpty());
    }

    void aStaleSelectionShowsTheWelcomeView()
    {
        writeTwo();
        AppStore store;
        // A fresh id matches neither workspace. There is no wait after building the window: the
        // welcome view must be there from the start.
        store.setSelection(QUuid::createUuid());
        MainWindow window(store);
        QVERIFY(qobject_cast<WelcomeView*>(window.detail()));
    }

    void columnsKeepTheirMinimums()
    {
        writeTwo();
        AppStore store;
        MainWindow window(store);
        window.resize(MainWindow::kDefaultSize);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The splitter's first column is the sidebar and its second the detail, here and in the
        // collapsible checks below.
        QCOMPARE(window.splitter()->sizes().first(), MainWindow::kSidebarIdeal);
        QVERIFY(window.minimumSizeHint().width() >= MainWindow::kMinimumSize.width());
        QVERIFY(window.minimumSizeHint().height() >= MainWindow::kMinimumSize.height());
        // With a workspace shown, its columns' own minimums set the window's.
        store.select(a.id);
        // Still the welcome view although the selection has changed, because the swap is queued.
        // The pointer has to be taken before settles() runs the event loop.
        QPointer<QWidget> welcome = window.detail();
        QVERIFY(settles(window, welcome));
        // Retried because the new minimum may be applied after the view is swapped. The comparison
        // is "at least", which leaves room for what else takes up width, such as the splitter's
        // handle.
        QTRY_VERIFY(window.minimumSize().width()
                    >= MainWindow::kSidebarMin + window.detail()->minimumSizeHint().width());
        // The sidebar folds away when dragged; the detail never does.
        QVERIFY(window.splitter()->isCollapsible(0));
        QVERIFY(!window.splitter()->isCollapsible(1));
    }

    void theAlertShowsTheStoresError()
    {
        AppStore store;
        MainWindow window(store);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The tags would vanish if the label read the message as rich text; the checks below want
        // them shown as typed.
        store.setLastError(u"First <b>failure</b>"_s);
        // box() is null until the alert opens, so the null check has to come before isVisible().
        QTRY_VERIFY(window.errorAlert()->box() && window.errorAlert()->box()->isVisible());
        AlertBox* box = window.errorAlert()->box();
        QCOMPARE(box->text(), u"Something went wrong."_s);
        QCOMPARE(box->parentWidget(), &window);
        QCOMPARE(window.errorAlert()->textLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(window.errorAlert()->textLabel()->text(), u"First <b>failure</b>"_s);

        // A second error replaces the text in the same box.
        store.setLastError(u"Second"_s);
        // Compared without a wait: while the box is open, a new message must reach it within the
        // setLastError() call itself.
        QCOMPARE(window.errorAlert()->box(), box);
        QCOMPARE(window.errorAlert()->textLabel()->text(), u"Second"_s);
        // Split at the first colon: "Couldn't clone" gets a full stop and becomes the heading, and
        // the rest becomes the text without its final line break. The second colon, after "fatal",
        // stays in the text.
        store.setLastError(u"Couldn't clone: fatal: repository 'x' not found\n"_s);
        QCOMPARE(window.errorAlert()->box(), box);
        QCOMPARE(box->text(), u"Couldn't clone."_s);
        QCOMPARE(window.errorAlert()->textLabel()->text(), u"fatal: repository 'x' not found"_s);
        QVERIFY(window.errorAlert()->textArea()->isVisible());
        store.setLastError(u"That doesn't look like a repository URL."_s);
        QCOMPARE(box->text(), u"That doesn't look like a repository URL."_s);
        // A message that is a sentence of its own goes wholly into the heading, so the empty text
        // area is hidden.
        QVERIFY(!window.errorAlert()->textArea()->isVisible());

        // "OK" clears it once; the alert stays away until a new error.
        QSignalSpy cleared(&store, &AppStore::lastErrorChanged);
        box->buttonAt(0)->click();
        QTRY_COMPARE(store.lastError(), std::nullopt);
        QTRY_VERIFY(!window.errorAlert()->box());
        QTest::qWait(50);
        // The spy was set up after the last message, so the one signal is the clearing itself. A
        // second would mean that closing the box had cleared the error again.
        QCOMPARE(cleared.size(), 1);
        // The closed box may still exist as a child waiting to be deleted, so a hidden one is
        // accepted too.
        QVERIFY(!window.findChild<AlertBox*>() || !window.findChild<AlertBox*>()->isVisible());

        // Escape dismisses and clears just the same.
        store.setLastError(u"Third"_s);
        QTRY_VERIFY(window.errorAlert()->box() && window.errorAlert()->box()->isVisible());
        QTest::keyClick(window.errorAlert()->box(), Qt::Key_Escape);
        QTRY_COMPARE(store.lastError(), std::nullopt);

        // Cleared elsewhere, it closes.
        store.setLastError(u"Fourth"_s);
        QTRY_VERIFY(window.errorAlert()->box() && window.errorAlert()->box()->isVisible());
        // Here the store changes first and the box follows, the reverse of the button and Escape.
        store.setLastError(std::nullopt);
        QTRY_VERIFY(!window.errorAlert()->box());
    }

    // What the alert's heading says for the store's kinds of message.
    void alertParts_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("text");
        // The split comes after "Couldn't restore", and the line break at the end is dropped from
        // the text.
        QTest::newRow("action and git's words")
            << u"Couldn't restore: fatal: 'main' is already checked out\n"_s << u"Couldn't restore."_s
            << u"fatal: 'main' is already checked out"_s;
        // The comma and the length don't matter: everything before the colon is the heading.
        QTest::newRow("long action") << u"Couldn't save uncommitted changes, so the workspace wasn't archived: x"_s
                                     << u"Couldn't save uncommitted changes, so the workspace wasn't archived."_s
                                     << u"x"_s;
        // With no colon to split at, the whole sentence is the heading and the text is empty.
        QTest::newRow("own sentence") << u"Add the repository to Quillmere first, then open the link again."_s
                                      << u"Add the repository to Quillmere first, then open the link again."_s
                                      << QString();
        // A colon alone is not enough: "error" makes no heading, so the general one is used and
        // the message is kept whole, its prefix included.
        QTest::newRow("raw text") << u"error: pathspec 'x' did not match"_s << u"Something went wrong."_s
                                  << u"error: pathspec 'x' did not match"_s;
        // This one starts like an action, but a line break comes before the colon, so it is
        // treated as raw text.
        QTest::newRow("colon on a later line") << u"Couldn't\nsay: why"_s << u"Something went wrong."_s
                                               << u"Couldn't\nsay: why"_s;
    }
    void alertParts()
    {
        QFETCH(QString, error);
        QFETCH(QString, heading);
        QFETCH(QString, text);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(ErrorAlert::parts(error), (ErrorAlert::Parts{heading, text}));
    }

    void aLongErrorScrollsInsideTheBox()
    {
        AppStore store;
        MainWindow window(store);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList lines;
        for (int i = 0; i < 200; ++i)
            lines << u"fatal: line %1 of a very long git message"_s.arg(i);
        store.setLastError(lines.join(u'\n'));
        QTRY_VERIFY(window.errorAlert()->box() && window.errorAlert()->box()->isVisible());
        QScrollArea* area = window.errorAlert()->textArea();
        // 200 lines need far more than the cap, so the area stops exactly at it and the rest is
        // reached by scrolling.
        QCOMPARE(area->height(), ErrorAlert::kMaxTextHeight);
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
        // The heading, button and margins together must take less than another text area's height,
        // so a long message can't stretch the box.
        QVERIFY(window.errorAlert()->box()->height() < 2 * ErrorAlert::kMaxTextHeight);
        QVERIFY(window.errorAlert()->box()->buttonAt(0)->isVisible());
    }

    // An error while a sheet is open shows at once over the sheet, and comes back over the
    // window when the sheet closes under it.
    void anErrorOverASheet()
    {
        AppStore store;
        MainWindow window(store);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showCloneSheet();
        CloneSheet* sheet = window.findChild<CloneSheet*>();
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // The sheet must be the active modal widget before the error arrives, since that decides
        // which widget the alert belongs to.
        QTRY_COMPARE(QApplication::activeModalWidget(), sheet);

        store.setLastError(u"Clone failed"_s);
        QTRY_VERIFY(window.errorAlert()->box() && window.errorAlert()->box()->isVisible());
        // A modal sheet blocks input to the window beneath it, so a box belonging to the window
        // could not be clicked.
        QCOMPARE(window.errorAlert()->box()->parentWidget(), sheet);

        sheet->dismiss();
        // The error is still set in the store when the sheet goes, so the alert has to come back.
        // It may be missing for a moment in between, hence the null check in the retried
        // condition.
        QTRY_VERIFY(window.errorAlert()->box() && window.errorAlert()->box()->parentWidget() == &window);
        QTRY_VERIFY(window.errorAlert()->box()->isVisible());
        QCOMPARE(window.errorAlert()->textLabel()->text(), u"Clone failed"_s);
        window.errorAlert()->box()->buttonAt(0)->click();
        QTRY_COMPARE(store.lastError(), std::nullopt);
    }

    void addRepositoryGoesThroughThePicker()
    {
        const RepoFixture::Setup setup = RepoFixture::make({}, false);
        TurnFixture::presetLoginEnvironment();
        AppStore store;
        MainWindow window(store);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // With no answers set, the picker acts as if the user cancelled. It records each request,
        // so the wording and the parent can be checked afterwards.
        ScriptedFolderPicker picker;

        // Cancelled: nothing changes.
        QSignalSpy errors(&store, &AppStore::lastErrorChanged);
        AppBus::shared().postAddRepository();
        QTRY_COMPARE(picker.requests.size(), 1);
        QCOMPARE(picker.requests[0].request.acceptLabel, u"Add Repository"_s);
        QCOMPARE(picker.requests[0].request.message,
                 u"Choose a git repository. Quillmere makes a separate worktree for each workspace."_s);
        QVERIFY(!picker.requests[0].request.canCreateFolders);
        QCOMPARE(picker.requests[0].parent.data(), &window);
        QTest::qWait(50);
        QVERIFY(store.repos().isEmpty());
        // Cancelling is not a failure: the store's error must not have changed at all.
        QCOMPARE(errors.size(), 0);

        // A folder outside any repository: the store's sentence in the alert.
        QTemporaryDir plain;
        picker.answers = {plain.path()};
        window.addRepository();
        // Uses the longer event timeout, since the answer depends on the folder being checked and
        // not just on the window redrawing.
        QTRY_VERIFY_WITH_TIMEOUT(window.errorAlert()->box() && window.errorAlert()->box()->isVisible(),
                                 EventWait::defaultTimeoutMs);
        // Just the end of the sentence is compared, because the temporary folder has a random
        // name.
        QVERIFY(window.errorAlert()->box()->text().endsWith(
            u" isn't a git repository. Run git init there, or clone one first."_s));
        // The alert has to be dismissed before the next try, so that the old error isn't still
        // standing.
        window.errorAlert()->box()->buttonAt(0)->click();
        QTRY_COMPARE(store.lastError(), std::nullopt);

        // A repository: its section, its first workspace's row, and that workspace shown.
        picker.answers = {setup.repoPath};
        window.addRepository();
        // Adding a repository also makes and selects its first workspace, so a selection marks the
        // end of the whole operation. The row and the detail view may follow a moment later and
        // are retried.
        QTRY_VERIFY_WITH_TIMEOUT(store.selection().has_value(), EventWait::defaultTimeoutMs);
        QCOMPARE(store.repos().size(), 1);
        QTRY_VERIFY(window.sidebar()->row(*store.selection()));
        QTRY_VERIFY(!qobject_cast<WelcomeView*>(window.detail()));
        QCOMPARE(window.windowTitle(), store.workspace(store.selection())->name);
    }

    void thePaletteOverlay()
    {
        writeTwo();
        AppStore store;
        MainWindow window(store);
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // Gives the focus a known owner before the palette opens, so the test can check that
        // closing hands it back.
        window.sidebar()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), window.sidebar());

        // The command toggles it.
        AppBus::shared().postCommandPalette();
        // No wait here or after the next post: the command opens and closes the overlay before the
        // call returns.
        PaletteOverlay* overlay = window.paletteOverlay();
        QVERIFY(overlay && overlay->isVisible());
        QCOMPARE(overlay->geometry(), window.rect());
        QCOMPARE(overlay->palette()->y(), PaletteOverlay::kTopPadding);
        QCOMPARE(overlay->palette()->x(), (window.width() - CommandPalette::kWidth) / 2);
        QTRY_COMPARE(QApplication::focusWidget(), overlay->palette()->searchField());
        AppBus::shared().postCommandPalette();
        // Closing makes paletteOverlay() null, so the earlier pointer must not be used again; the
        // steps below fetch it anew after each opening.
        QVERIFY(!window.paletteOverlay());
        QTRY_COMPARE(QApplication::focusWidget(), window.sidebar());

        // A click on the dimmed layer closes it without running anything.
        AppBus::shared().postCommandPalette();
        overlay = window.paletteOverlay();
        QVERIFY(overlay);
        // Ten pixels in from the bottom left corner, well away from the palette, which is centred
        // near the top.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(10, overlay->height() - 10));
        QVERIFY(!window.paletteOverlay());
        QCOMPARE(store.selection(), std::nullopt);

        // A click on the palette itself does not; choosing an entry closes and runs it.
        AppBus::shared().postCommandPalette();
        overlay = window.paletteOverlay();
        QTest::mouseClick(overlay->palette(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(window.paletteOverlay());
        // The query narrows the entries to beta's workspace, so Return selects it; the selection
        // was still empty before.
        overlay->palette()->setQuery(u"beta"_s);
        QTest::keyClick(overlay->palette()->searchField(), Qt::Key_Return);
        QVERIFY(!window.paletteOverlay());
        QCOMPARE(store.selection(), b.id);

        // Escape closes it.
        AppBus::shared().postCommandPalette();
        QTest::keyClick(window.paletteOverlay()->palette()->searchField(), Qt::Key_Escape);
        QVERIFY(!window.paletteOverlay());
        QTest::qWait(0);
    }

    // F6 and Shift+F6 go round the regions (sidebar, chat at its message, inspector); Tab
    // from the message moves on, and Tabs through the window never type into it.
    void regionKeysAndTab()
    {
        writeTwo();
        AppStore store;
        store.select(a.id);
        MainWindow window(store);
        WorkspaceView* view = showWithInspector(window);
        QVERIFY(view);
        Composer* composer = view->chatPane()->composer();
        window.sidebar()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), window.sidebar());

        // For a widget outside the three regions this gives its class name, so a failed comparison
        // tells where the focus went.
        const auto region = [&]() -> QString {
            QWidget* focus = QApplication::focusWidget();
            if (focus == window.sidebar())
                return u"sidebar"_s;
            if (focus == composer->editor())
                return u"message"_s;
            if (focus && view->inspector()->isAncestorOf(focus))
                return u"inspector"_s;
            return focus ? QString::fromLatin1(focus->metaObject()->className()) : u"none"_s;
        };
        // Starts from the sidebar. Three presses go round once, and the fourth shows that the
        // circle starts again at the message.
        for (const QString& expected : {u"message"_s, u"inspector"_s, u"sidebar"_s, u"message"_s}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
            QCOMPARE(region(), expected);
        }
        // Goes on from the message, where the loop above ended, so the first step back is the
        // sidebar and the last returns to the message.
        for (const QString& expected : {u"sidebar"_s, u"inspector"_s, u"message"_s}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
            QCOMPARE(region(), expected);
        }

        QTest::keyClick(composer->editor(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != composer->editor());
        window.sidebar()->setFocus();
        // Each Tab goes to whatever has the focus at that moment, so the walk can pass through the
        // message again; a tab character typed there would show up in the draft.
        for (int i = 0; i < 24; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(composer->draft(), QString());
    }

    // Tab walks the window in reading order: sidebar, chat, message, inspector, then the tool
    // bar, and round. A tool card that arrives after the window was built (its header joins
    // the focus chain at its end) is still reached in the chat, before the message.
    void tabFollowsTheReadingOrder()
    {
        writeTwo();
        AppStore store;
        store.select(a.id);
        MainWindow window(store);
        WorkspaceView* view = showWithInspector(window);
        QVERIFY(view);
        ChatItem tool;
        tool.kind = ChatItem::Kind::tool;
        tool.text = u"Bash"_s;
        tool.detail = u"ls"_s;
        tool.payload = ToolPayload::Command{u"ls"_s};
        tool.output = u"README.md"_s;
        // Set after the window is shown, so the card's header is created later than the widgets
        // around it. The wait below makes sure it exists before the walk begins.
        store.setTranscript(a.id, QList<ChatItem>{tool});
        Composer* composer = view->chatPane()->composer();
        QTRY_VERIFY(view->chatPane()->findChild<ToolCardHeader*>());

        const QStringList order{u"sidebar"_s, u"chat"_s, u"message"_s, u"inspector"_s, u"tool bar"_s};
        // The order of the tests matters: the composer is part of the chat pane, so it must be
        // asked first or the message would count as chat. A widget in none of the four regions
        // counts as the tool bar.
        const auto region = [&](QWidget* focus) -> QString {
            if (window.sidebar()->isAncestorOf(focus) || focus == window.sidebar())
                return order[0];
            if (composer->isAncestorOf(focus))
                return order[2];
            if (view->chatPane()->isAncestorOf(focus))
                return order[1];
            if (view->inspector()->isAncestorOf(focus))
                return order[3];
            return order[4];
        };
        for (const bool forward : {true, false}) {
            window.sidebar()->setFocus(Qt::ShortcutFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), window.sidebar());
            QStringList seen{u"sidebar"_s};
            bool reachedCard = false;
            // The limit ends the walk if the focus never gets back to the sidebar; the comparison
            // of the regions then reports it.
            for (int i = 0; i < 200; ++i) {
                // Shift+Tab in the message switches plan mode; Ctrl+Shift+Tab leaves it.
                const bool leavesMessage = !forward && QApplication::focusWidget() == composer->editor();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                                forward ? Qt::NoModifier
                                        : (leavesMessage ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ShiftModifier));
                QWidget* focus = QApplication::focusWidget();
                QVERIFY(focus);
                // The first steps may still be inside the sidebar, so the round is complete only
                // when the focus returns there after another region was seen.
                if (seen.size() > 1 && region(focus) == order[0])
                    break;
                reachedCard = reachedCard || qobject_cast<ToolCardHeader*>(focus);
                // Steps within one region are recorded once, but a region entered again later is
                // added again, so a walk that jumps back and forth fails.
                if (seen.last() != region(focus))
                    seen.append(region(focus));
            }
            QStringList expected = order;
            // The sidebar stays first because the walk starts there; backwards the rest reads tool
            // bar, inspector, message, chat.
            if (!forward)
                std::reverse(expected.begin() + 1, expected.end());
            // Joined into one string so that a failure prints both complete paths.
            QCOMPARE(seen.join(u" → "_s), expected.join(u" → "_s));
            QVERIFY(reachedCard);
        }
    }

    // The arrows walk the sidebar's rows with the focus staying there, the selected row
    // ringed, while each workspace comes on screen; a click on a row still hands the focus
    // to the message.
    void sidebarWalkKeepsTheFocus()
    {
        writeTwo();
        AppStore store;
        store.select(a.id);
        MainWindow window(store);
        window.resize(1360, 860);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(qobject_cast<WorkspaceView*>(window.detail()));
        window.sidebar()->setFocus(Qt::ShortcutFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), window.sidebar());

        // With two rows, Down moves from alpha to beta and Up moves back, so both steps change the
        // selection and replace the view.
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
            const std::optional<QUuid> before = store.selection();
            QPointer<QWidget> old = window.detail();
            QTest::keyClick(window.sidebar(), key);
            QVERIFY(store.selection() != before);
            QVERIFY(settles(window, old));
            auto* view = qobject_cast<WorkspaceView*>(window.detail());
            QVERIFY(view);
            // The new chat view's own bid for the focus has come and gone.
            QTest::qWait(50);
            // Compared once, without retrying: a retry would hide a focus that was taken away and
            // given back late.
            QCOMPARE(QApplication::focusWidget(), window.sidebar());
            QVERIFY(window.sidebar()->row(*store.selection())->showsFocus());
        }

        // Picks the row that is not selected, because clicking the selected one would leave the
        // view in place and settles() would time out.
        const QUuid other = *store.selection() == a.id ? b.id : a.id;
        QPointer<QWidget> old = window.detail();
        WorkspaceRow* row = window.sidebar()->row(other);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QVERIFY(settles(window, old));
        auto* view = qobject_cast<WorkspaceView*>(window.detail());
        // Retried because the message takes the focus some time after the new view appears.
        QTRY_COMPARE(QApplication::focusWidget(), view->chatPane()->composer()->editor());
    }

    void activationRefreshesTheAgents()
    {
        TurnFixture::presetLoginEnvironment();
        QTemporaryDir dir;
        const TurnFixture::Agent agent(dir.path());
        agent.steps({u"exit 0"_s});
        AppStore store;
        MainWindow window(store);
        QSignalSpy probed(&store, &AppStore::statusesChanged);
        // The signal is emitted by hand, so the test does not depend on the desktop really
        // switching applications.
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        QTest::qWait(100);
        // Leaving the application must not start a probe; the 100 ms give a wrong one time to
        // report.
        QCOMPARE(probed.size(), 0);
        // Coming back to the application probes each agent again.
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
        // At least two, because the claude and codex statuses are reported separately; further
        // reports do no harm.
        QTRY_VERIFY_WITH_TIMEOUT(probed.size() >= 2, EventWait::defaultTimeoutMs);
    }
};

QM_TEST(MainWindowTest)
#include "mainwindow.moc"
