/*
 * Checks the app from a screen reader's side: what its accessible interfaces answer when asked,
 * and which accessibility events go out as things change. An update handler copies the events into
 * one list shared by the whole file; it is cleared before the step to be watched and searched
 * afterwards. The handler is installed once, before a helper process switches accessibility on,
 * and the helper runs until the last test is over. Some tests drive the whole application, others
 * build a single view on its own.
 */
#include "TestRegistry.h"

#include "AccessibleTree.h"
#include "EventWait.h"
#include "GitFixture.h"
#include "StoreFixture.h"
#include "TurnFixture.h"

#include "app/AccessibleViews.h"
#include "app/QuillmereApp.h"
#include "features/changes/ChangesView.h"
#include "features/changes/DiffTextView.h"
#include "features/chat/ChatItemView.h"
#include "features/chat/ChatView.h"
#include "features/chat/Composer.h"
#include "features/chat/ToolCardModel.h"
#include "features/chat/TranscriptView.h"
#include "features/inspector/InspectorView.h"
#include "features/palette/CommandPalette.h"
#include "features/run/LogView.h"
#include "features/terminal/TerminalView.h"
#include "features/window/MainWindow.h"
#include "features/window/PaletteOverlay.h"
#include "features/workspace/WorkspaceView.h"

#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace TurnFixture;

namespace {

// What the platform bridge would have passed on to a screen reader.
struct Heard {
    QAccessible::Event type;
    // Entries can outlive the widget that sent them; the guarded pointer turns null then, so a
    // dead object's address is not mistaken for a live view's.
    QPointer<QObject> object;
    int child = -1;
    QString inserted;
    QString name;
    // Where text came or went, and how much went.
    int position = -1;
    int removed = 0;
};
QList<Heard> heard;

// The event belongs to its sender, so whatever a test may ask for is copied out during the call.
// Event types other than the two text ones below keep the defaults: no inserted text, position -1,
// nothing removed.
void listen(QAccessibleEvent* event)
{
    Heard h{event->type(), event->object(), event->child(), {}, {}};
    if (event->type() == QAccessible::TextInserted) {
        h.inserted = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
        h.position = static_cast<QAccessibleTextInsertEvent*>(event)->changePosition();
    }
    if (event->type() == QAccessible::TextRemoved) {
        h.removed = int(static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved().size());
        h.position = static_cast<QAccessibleTextRemoveEvent*>(event)->changePosition();
    }
    // For an event about a child, accessibleInterface() gives the child's interface, so the name
    // is that of the list entry and not of the list; paletteHighlight() rests on this.
    if (QAccessibleInterface* iface = event->accessibleInterface())
        h.name = iface->text(QAccessible::Name);
    heard.append(h);
}

// Asks for the text from 0 up to characterCount(), the whole of it. An object without an interface
// or without a text interface gives an empty string, so a comparison fails instead of the test
// crashing.
QString readable(QObject* object)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    QAccessibleTextInterface* text = iface ? iface->textInterface() : nullptr;
    return text ? text->text(0, text->characterCount()) : QString();
}

// Gives the first node whose role and name both match exactly, or null. The pointer leads into
// `nodes`, so that list has to stay alive and unchanged while the result is used.
const AccessibleTree::Node* find(const QList<AccessibleTree::Node>& nodes, QAccessible::Role role, const QString& name)
{
    for (const AccessibleTree::Node& n : nodes) {
        if (n.role == role && n.name == name)
            return &n;
    }
    return nullptr;
}

} // namespace

// What a screen reader reads of the main window on a workspace whose turn has finished,
// with its Changes showing a diff, and what it is told as things change.
class AccessibleTreeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        GitFixture::configureHome();
        QAccessible::installUpdateHandler(listen);
        // Accessibility comes on as under a screen reader: the desktop's bus says so.
        m_bus.start(QString::fromUtf8(QUILLMERE_ACCESSIBILITY_BUS_HELPER), {});
        QVERIFY(m_bus.waitForReadyRead(EventWait::defaultTimeoutMs));
        QCOMPARE(m_bus.readLine().trimmed(), QByteArray("ready"));
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), EventWait::defaultTimeoutMs);
    }
    void cleanupTestCase()
    {
        m_bus.kill();
        m_bus.waitForFinished(-1);
    }
    void init()
    {
        StoreFixture::reset();
        presetLoginEnvironment();
        heard.clear();
    }

    // The stages build on one another: a turn is run and its events checked, Changes is opened,
    // the tree is walked once, then transcript, diff and focus are checked on the same window.
    void mainWindowAfterATurn()
    {
        QTemporaryDir dir;
        const Agent agent(dir.filePath(u"agent"_s));
        Repo repo = StoreFixture::repo(u"r"_s);
        repo.path = dir.filePath(u"r"_s);
        makeRepo(repo.path);
        Workspace w = StoreFixture::workspace(repo, u"feature"_s, 1);
        w.path = dir.filePath(w.name);
        makeRepo(w.path);
        writeText(w.path + u"/a.txt"_s, u"one\ntwo\n"_s);
        StoreFixture::writeState({repo}, {w});
        agent.steps({u"replay "_s + fixture(u"agents/claude/turn-tools.stdout"_s)});

        QuillmereApp app;
        AppStore& store = app.store();
        MainWindow& window = app.window();
        window.resize(MainWindow::kDefaultSize);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        store.select(w.id);
        QTRY_VERIFY(qobject_cast<WorkspaceView*>(window.detail()));
        auto* view = qobject_cast<WorkspaceView*>(window.detail());
        store.send(u"Look around"_s, w.id);
        // Both halves are needed: just after send() the workspace may not count as running yet,
        // and the agent's call count shows that the turn did take place.
        QTRY_VERIFY_WITH_TIMEOUT(agent.calls() == 1 && !store.isRunning(w.id), EventWait::defaultTimeoutMs);

        // The answer and the end of the turn were told as they arrived.
        auto inserted = [](const QString& text) {
            return std::any_of(heard.cbegin(), heard.cend(), [&](const Heard& h) {
                return h.type == QAccessible::TextInserted && h.inserted.contains(text);
            });
        };
        QVERIFY(inserted(u"Changed the greeting and added notes."_s));
        QTRY_VERIFY(inserted(u"Done"_s));
        // The user's own message is not told back, though it has a row of its own. Checked after
        // the turn's end has been heard, so its absence is not mere lateness.
        QVERIFY(!inserted(u"Look around"_s));

        view->setShowChanges(true);
        QTRY_VERIFY(view->inspector());
        auto* changes = view->inspector()->findChild<ChangesView*>();
        QVERIFY(changes);
        QTRY_VERIFY_WITH_TIMEOUT(!changes->files().isEmpty(), EventWait::defaultTimeoutMs);
        changes->select(u"a.txt"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!changes->diffView()->rows().isEmpty(), EventWait::defaultTimeoutMs);

        const QList<AccessibleTree::Node> nodes = AccessibleTree::walk(&window);
        const AccessibleTree::Counts counts = AccessibleTree::count(nodes);
        qInfo("shown %d, named %d, tooltip only %d, unnamed %d", counts.shown, counts.named, counts.tooltipOnly,
              counts.unnamed);
        QVERIFY2(counts.unnamed == 0 && counts.tooltipOnly == 0,
                 qPrintable((counts.unnamedNodes + counts.tooltipOnlyNodes).join(u'\n')));

        // The sidebar: a list whose item is the workspace, marked as the one selected.
        const AccessibleTree::Node* row = find(nodes, QAccessible::ListItem, w.name);
        QVERIFY(row);
        QVERIFY(row->state.selectable);
        QVERIFY(row->state.selected);
        QCOMPARE(row->iface->parent()->role(), QAccessible::List);
        // U+2212 is the minus sign; the keyboard's hyphen would not match.
        QVERIFY(row->description.contains(u"+1 \u22120"_s));

        // The header's branch, base and state; the inspector's pills as page tabs.
        QVERIFY(find(nodes, QAccessible::StaticText, w.branch));
        QVERIFY(find(nodes, QAccessible::StaticText, w.baseBranch));
        QVERIFY(find(nodes, QAccessible::StaticText, u"Idle"_s));
        const AccessibleTree::Node* changesTab = find(nodes, QAccessible::PageTab, u"Changes"_s);
        const AccessibleTree::Node* prTab = find(nodes, QAccessible::PageTab, u"PR"_s);
        QVERIFY(changesTab && prTab);
        QVERIFY(changesTab->state.selected);
        QVERIFY(!prTab->state.selected);

        // Every transcript row reads as text: the message, the answer, each tool's title and
        // what it did, the to-dos and the line that ends the turn.
        TranscriptView* transcript = view->chatPane()->findChild<TranscriptView*>();
        QVERIFY(transcript);
        QSet<ChatItem::Kind> kinds;
        QString all;
        for (ChatItemView* live : transcript->liveRows()) {
            const ChatItem& item = live->item();
            const QString text = readable(live);
            // A tool's row shows a label made from the item's text, so the expectation goes
            // through the same function; the other kinds have to contain their text as it stands.
            const QString expected = item.kind == ChatItem::Kind::tool ? ToolCardModel::label(item.text) : item.text;
            QVERIFY2(text.contains(expected), qPrintable(text + u" lacks "_s + expected));
            kinds.insert(item.kind);
            all += text + u'\n';
        }
        // Proves the loop met each of these kinds and no other; without it, a transcript lacking
        // its closing line would pass unseen.
        QCOMPARE(kinds, (QSet<ChatItem::Kind>{ChatItem::Kind::user, ChatItem::Kind::assistant, ChatItem::Kind::tool,
                                              ChatItem::Kind::summary}));
        for (const QString& part : {u"Read the README"_s, u"ls -1"_s, u"No such file or directory"_s})
            QVERIFY2(all.contains(part), qPrintable(part));

        // The diff: one item per line, saying added or removed and where.
        QAccessibleInterface* diff = QAccessible::queryAccessibleInterface(changes->diffView());
        QCOMPARE(diff->childCount(), int(changes->diffView()->rows().size()));
        QStringList lines;
        for (int i = 0; i < diff->childCount(); ++i) {
            QAccessibleInterface* line = diff->child(i);
            QCOMPARE(diff->indexOfChild(line), i);
            lines << line->text(QAccessible::Description) + u": "_s + line->text(QAccessible::Name);
        }
        QVERIFY2(lines.contains(u"Unchanged, old line 1, new line 1: one"_s), qPrintable(lines.join(u'\n')));
        QVERIFY2(lines.contains(u"Added, new line 2: two"_s), qPrintable(lines.join(u'\n')));

        // A reload of the Changes while the composer has the focus moves no reader there.
        auto* composer = view->findChild<Composer*>();
        QVERIFY(composer);
        composer->setFocus();
        QTRY_VERIFY(composer->isAncestorOf(QApplication::focusWidget()));
        // Cleared once the composer has the focus, so that the list holds what the reload and the
        // selection cause and not the focus change just made.
        heard.clear();
        writeText(w.path + u"/b.txt"_s, u"new\n"_s);
        changes->reload();
        QTRY_COMPARE_WITH_TIMEOUT(changes->files().size(), 2, EventWait::defaultTimeoutMs);
        changes->select(u"b.txt"_s);
        QTRY_VERIFY_WITH_TIMEOUT(changes->diffView()->diff().contains(u"new"_s), EventWait::defaultTimeoutMs);
        for (const Heard& h : std::as_const(heard))
            QVERIFY2(h.type != QAccessible::Focus || h.object != changes->fileList(), qPrintable(h.name));
    }

    // The palette's highlight moves while the focus stays in its search field: the reader
    // is told which entry is now the active one.
    void paletteHighlight()
    {
        QuillmereApp app;
        MainWindow& window = app.window();
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(window.paletteOverlay());
        CommandPalette* palette = window.paletteOverlay()->palette();
        auto* list = palette->findChild<QListView*>(u"entries"_s);
        QVERIFY(list && list->model()->rowCount() >= 2);
        heard.clear();
        // The check has no wait: the reader has to be told by the time the key press has been
        // handled. The highlight goes from entry 0 to entry 1, which is why two entries are
        // required above.
        QTest::keyClick(palette->searchField(), Qt::Key_Down);
        const QString second = list->model()->index(1, 0).data(Qt::AccessibleTextRole).toString();
        const bool told = std::any_of(heard.cbegin(), heard.cend(), [&](const Heard& h) {
            return h.type == QAccessible::ActiveDescendantChanged && h.object == list && h.child == 1 && h.name == second;
        });
        QVERIFY2(told, qPrintable(second));
    }

    // An answer's blocks read as what they show: paragraphs, code, a formula's LaTeX, a
    // list; every control among them has a name.
    void answerBlocks()
    {
        AccessibleViews::install();
        ChatItem item;
        item.kind = ChatItem::Kind::assistant;
        item.text = u"Here it is.\n\n```cpp\nint x = 1;\n```\n\n$$\\frac{a}{b}$$\n\n- one\n- two\n"_s;
        ChatItemView row(item, AgentKind::codex, false, nullptr);
        row.resize(700, row.heightForWidth(700));
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        const QList<AccessibleTree::Node> nodes = AccessibleTree::walk(&row);
        const AccessibleTree::Counts counts = AccessibleTree::count(nodes);
        QVERIFY2(counts.unnamed == 0 && counts.tooltipOnly == 0,
                 qPrintable((counts.unnamedNodes + counts.tooltipOnlyNodes).join(u'\n')));
        QCOMPARE(nodes.first().name, u"Codex"_s);
        // The row as a whole reads as the answer's Markdown source, marks included; its blocks
        // below read as what they show.
        QCOMPARE(readable(&row), item.text);
        QStringList texts;
        for (const AccessibleTree::Node& n : nodes)
            texts << n.name + u" | "_s + n.text();
        for (const QString& part : {u"Here it is."_s, u"int x = 1;"_s, u"\\frac{a}{b}"_s, u"one"_s, u"two"_s}) {
            // The search starts at the second node: the first is the row itself, whose text is the
            // whole source and would match every part.
            QVERIFY2(std::any_of(nodes.cbegin() + 1, nodes.cend(),
                                 [&](const AccessibleTree::Node& n) { return n.name.contains(part) || n.text().contains(part); }),
                     qPrintable(part + u" not in\n"_s + texts.join(u'\n')));
        }
    }

    // The terminal's screen reads as its lines, with the cursor where the shell waits.
    void terminalScreen()
    {
        AccessibleViews::install();
        TerminalView view;
        view.resize(640, 240);
        view.screen().write(QByteArray("$ ls\r\nREADME.md\r\n$ "));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&view);
        QCOMPARE(iface->role(), QAccessible::Terminal);
        QAccessibleTextInterface* text = iface->textInterface();
        QVERIFY(text);
        QCOMPARE(text->text(0, text->characterCount()), u"$ ls\nREADME.md\n$ "_s);
        // That is 4 + 1 + 9 + 1 + 2 = 17 characters, with the cursor after the prompt's space.
        QCOMPARE(text->cursorPosition(), text->characterCount());
        // Moves the cursor to row 1, column 3, both counted from 1, which is offset 2 in the text,
        // just before "ls".
        view.screen().write(QByteArray("\x1b[1;3H"));
        QCOMPARE(text->cursorPosition(), 2);
    }

    // A long line shows in blocks of its own, yet what comes and goes is told in the log's
    // offsets and text, as the view reads.
    void runLogChanges()
    {
        AppStore store;
        const QUuid id = QUuid::createUuid();
        const QString line = QString(9000, u'x') + u"\r\n"_s;
        store.setRunLog(id, u"$ serve\r\n"_s + line);
        LogView view(store, id);
        view.resize(640, 240);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Unsplit, the text would make three blocks: "$ serve", the long line and the empty one
        // after the last line end. More than four shows that the long line was cut up.
        QVERIFY(view.document()->blockCount() > 4);
        auto told = [&view](QAccessible::Event type) {
            QList<Heard> events;
            for (const Heard& h : std::as_const(heard)) {
                if (h.object == &view && h.type == type)
                    events.append(h);
            }
            return events;
        };

        heard.clear();
        const qsizetype before = store.runLog(id).size();
        store.appendRunLog(id, u"ready\n"_s);
        QTRY_COMPARE(told(QAccessible::TextInserted).size(), 1);
        QCOMPARE(told(QAccessible::TextInserted).first().inserted, u"ready\n"_s);
        // The offset is the log's, 9 characters of the first line plus 9002 of the long one, and
        // not the document's, which is divided into more blocks.
        QCOMPARE(told(QAccessible::TextInserted).first().position, before);
        QCOMPARE(readable(&view), store.runLog(id));

        // The store's cut drops the log's top.
        while (store.runLog(id).size() + line.size() <= AppStore::runLogLimit)
            store.appendRunLog(id, line);
        // The loop stopped where one more line would pass the limit, so the next append is the one
        // that cuts. The view has to have caught up before the list is cleared, or its late
        // insertions would be counted.
        QTRY_VERIFY(!view.isCatchingUp());
        heard.clear();
        const qsizetype shown = store.runLog(id).size();
        const qsizetype droppedBefore = store.runLogCuts(id).dropped;
        store.appendRunLog(id, line);
        const qsizetype dropped = store.runLogCuts(id).dropped - droppedBefore;
        QVERIFY(dropped > 0);
        QTRY_COMPARE(told(QAccessible::TextInserted).size(), 1);
        // Not waited for: the removal has to have been told by the time the insertion is.
        QCOMPARE(told(QAccessible::TextRemoved).size(), 1);
        QCOMPARE(told(QAccessible::TextRemoved).first().position, 0);
        QCOMPARE(told(QAccessible::TextRemoved).first().removed, dropped);
        // The insertion counts in the text as the cut left it: with 100 characters shown and 30
        // dropped, the new line would start at 70.
        QCOMPARE(told(QAccessible::TextInserted).first().position, shown - dropped);
        QCOMPARE(told(QAccessible::TextInserted).first().inserted, line);
        QCOMPARE(readable(&view), store.runLog(id));
    }

private:
    QProcess m_bus;
};

QM_TEST(AccessibleTreeTest)
#include "tree.moc"
