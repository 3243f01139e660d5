/*
 * Gives screen readers names, text, states and actions for the application's own widgets. Once
 * install() has registered it, Qt hands factory() a class name and an object, and factory() picks
 * an interface class or returns null so that Qt keeps looking. Widgets with much to read get a
 * TextAccessible fed by callbacks, short marks get a label, and rows, tabs and diffs have classes
 * of their own. The callbacks and casts read the live widget at every query, so text is not stored
 * here and cannot go stale. Only the diff keeps state: the ids of the line interfaces it has made.
 */
#include "app/AccessibleViews.h"

#include "features/changes/DiffTextView.h"
#include "features/chat/ChatItemView.h"
#include "features/chat/InlineDiff.h"
#include "features/chat/ToolCardModel.h"
#include "features/inspector/InspectorTabButton.h"
#include "features/terminal/TerminalView.h"
#include "features/window/WorkspaceRow.h"
#include "shared/components/ElidedLabel.h"
#include "shared/components/SymbolView.h"
#include "shared/markdown/RichTextLabel.h"
#include "shared/math/MathBlockView.h"
#include "shared/models/AgentKind.h"
#include "shared/theme/AgentBadge.h"
#include "shared/theme/Chip.h"
#include "shared/theme/DiffStat.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

using TextOf = std::function<QString()>;

// A drawn view read as text: a name, and the whole of what it shows through the Text
// interface. `leaf` hides the widgets inside, for views whose parts would only repeat it.
class TextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // The callbacks run at every query and may hold a bare pointer to the widget, because Qt drops
    // a widget's interface when the widget is destroyed. An empty `name` means the whole text
    // serves as the name; an empty `cursor` means position 0.
    TextAccessible(QWidget* widget, QAccessible::Role role, TextOf text, TextOf name = {}, bool leaf = true,
                   std::function<int()> cursor = {})
        : QAccessibleWidget(widget, role)
        , m_text(std::move(text))
        , m_name(std::move(name))
        , m_leaf(leaf)
        , m_cursor(std::move(cursor))
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: with two base classes the text interface lies at another address than
        // the object, and the caller turns the returned void pointer straight back into a text
        // interface.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        // A name set on the widget wins, then the name callback, then the full text.
        if (t == QAccessible::Name) {
            const QString own = widget()->accessibleName();
            if (!own.isEmpty())
                return own;
            return m_name ? m_name() : m_text();
        }
        // Only the terminal role gives its contents as the value too; other roles get the base
        // class's answer.
        if (t == QAccessible::Value && role() == QAccessible::Terminal)
            return m_text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.selectableText = true;
        return s;
    }

    // This and the next three methods must agree on `m_leaf`. If the count said 0 while a lookup
    // by point still returned a child, a reader would land on a widget that the tree denies
    // having.
    int childCount() const override { return m_leaf ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override { return m_leaf ? nullptr : QAccessibleWidget::child(index); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return m_leaf ? -1 : QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        return m_leaf ? nullptr : QAccessibleWidget::childAt(x, y);
    }

    // Reading only: no selection of its own, and the cursor where the view has one.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return m_cursor ? m_cursor() : 0; }
    void setCursorPosition(int) override {}
    // Offsets out of range are clamped, not refused. The end is clamped from the start upwards, so
    // the length is never negative: with 5 characters, (3, 99) becomes (3, 5) and returns 2
    // characters, while (4, 1) becomes (4, 4) and returns nothing.
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = m_text();
        startOffset = std::clamp(startOffset, 0, int(all.size()));
        endOffset = std::clamp(endOffset, startOffset, int(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    // Builds the whole text just to count it, as each range query does, so the text callbacks
    // should stay cheap.
    int characterCount() const override { return int(m_text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // Reports an empty run at the offset asked for, with no attributes, since formatting is not
    // exposed.
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    TextOf m_text;
    TextOf m_name;
    bool m_leaf;
    // Returns an offset into the string that `m_text` gives, so the two callbacks must build their
    // text the same way.
    std::function<int()> m_cursor;
};

// A drawn label or mark: one name, nothing inside.
class LabelAccessible : public QAccessibleWidget {
public:
    LabelAccessible(QWidget* widget, QAccessible::Role role, TextOf name, TextOf description = {})
        : QAccessibleWidget(widget, role)
        , m_name(std::move(name))
        , m_description(std::move(description))
    {
    }
    QString text(QAccessible::Text t) const override
    {
        // The callback is asked only while the widget has no accessible name; otherwise the call
        // falls through to the base class, which returns the name that was set.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return m_name();
        // The description callback is optional and must be tested first, since calling an empty
        // std::function throws.
        if (t == QAccessible::Description && m_description && widget()->accessibleDescription().isEmpty())
            return m_description();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

private:
    TextOf m_name;
    TextOf m_description;
};

// An ornament beside words that say the same: readers pass over it.
class DecorationAccessible : public QAccessibleWidget {
public:
    explicit DecorationAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Graphic)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // The interface stays in the tree but is marked invisible, which is what makes readers
        // skip it.
        s.invisible = true;
        return s;
    }
    int childCount() const override { return 0; }
};

// A row of the sidebar: an item of its section's list, named by its workspace.
class WorkspaceRowAccessible : public QAccessibleWidget {
public:
    explicit WorkspaceRowAccessible(WorkspaceRow* row)
        : QAccessibleWidget(row, QAccessible::ListItem)
    {
        // Objects connected to this signal are reported by the base class as controlled by the
        // row.
        addControllingSignal(u"clicked()"_s);
    }
    // The cast holds because factory() builds this class only for objects that Qt reports as a
    // WorkspaceRow.
    WorkspaceRow* row() const { return static_cast<WorkspaceRow*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return row()->workspaceName();
        if (t == QAccessible::Description) {
            // Collects what the row shows in a fixed order: repository, state, unread, change
            // counts, pinned. All but the state are left out when the row does not show them, so
            // no stray commas appear for them.
            QStringList parts;
            if (!row()->repoText().isEmpty())
                parts << row()->repoText();
            parts << row()->stateText();
            if (row()->showsUnread())
                parts << u"Unread"_s;
            if (const auto counts = row()->shownCounts())
                parts << DiffStat::additionsText(counts->additions) + u' ' + DiffStat::deletionsText(counts->deletions);
            if (row()->showsPin())
                parts << u"Pinned"_s;
            return parts.join(u", "_s);
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = row()->isSelected();
        return s;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override { return {pressAction()}; }
    // Pressing emits the row's own signal, so whatever is connected to a mouse click responds in
    // the same way. Other action names go to the base class, even though actionNames() lists only
    // this one.
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            emit row()->clicked();
        else
            QAccessibleWidget::doAction(name);
    }
};

// An inspector pill: a page tab that says whether it is the page shown.
class PageTabAccessible : public QAccessibleWidget {
public:
    explicit PageTabAccessible(InspectorTabButton* button)
        : QAccessibleWidget(button, QAccessible::PageTab)
    {
    }
    InspectorTabButton* button() const { return static_cast<InspectorTabButton*>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return button()->text();
        if (t == QAccessible::Description) {
            // Counts of 12 and 3 read as "+12 −3", with the true minus sign and not a hyphen.
            // Without counts the description is empty on purpose: the base class would fall back
            // to the tool tip.
            if (const auto counts = button()->counts())
                return u"+%1 \u2212%2"_s.arg(counts->additions).arg(counts->deletions);
            return {};
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = button()->isSelected();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

// One line of a diff, read with whether it was added or removed and its line numbers.
class DiffLineAccessible : public QAccessibleInterface {
public:
    // Keeps an index, not the row itself, so after the diff changes the same interface describes
    // whatever row now stands at that index.
    DiffLineAccessible(DiffTextView* view, int index)
        : m_view(view)
        , m_index(index)
    {
    }
    // False once the view is gone or the diff has become too short for this index. The methods
    // that read a row check this first, because a reader can hold on to the interface after either
    // event.
    bool isValid() const override { return m_view && m_index < m_view->rows().size(); }
    // There is no QObject behind a line, so Qt cannot find or delete this interface through one;
    // DiffAccessible keeps its id instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        if (!isValid())
            s.invalid = true;
        return s;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        // In the split layout a line reports no rectangle; text and description still work.
        if (!isValid() || m_view->isSplit())
            return {};
        const QRect r = m_view->rowRect(m_index);
        // rowRect() is taken as viewport coordinates, while accessibility rectangles are in screen
        // coordinates.
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const DiffText::Row& row = m_view->rows().at(m_index);
        if (t == QAccessible::Name)
            return row.text;
        if (t != QAccessible::Description)
            return {};
        // Hunk rows are told apart before the sign is looked at, so they are never described as
        // added, removed or unchanged lines.
        if (row.hunk)
            return u"Hunk"_s;
        if (row.sign == u'+')
            return u"Added, new line %1"_s.arg(row.newLine);
        if (row.sign == DiffText::minusSign)
            return u"Removed, old line %1"_s.arg(row.oldLine);
        return u"Unchanged, old line %1, new line %2"_s.arg(row.oldLine, row.newLine);
    }

private:
    // Guarded, because this interface is not tied to the view's lifetime by Qt; it turns null when
    // the view is destroyed.
    QPointer<DiffTextView> m_view;
    int m_index;
};

// The diff as a list of its lines. The lines' interfaces are made when first asked for
// and live as long as the view's.
class DiffAccessible : public QAccessibleWidget {
public:
    explicit DiffAccessible(DiffTextView* view)
        : QAccessibleWidget(view, QAccessible::List)
    {
    }
    // Registered interfaces belong to Qt's cache, which drops them by itself only when they have a
    // QObject. The lines have none, so they would leak, still registered, if they were not deleted
    // here.
    ~DiffAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_lines))
            QAccessible::deleteAccessibleInterface(id);
    }
    DiffTextView* view() const { return static_cast<DiffTextView*>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return u"Diff"_s;
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return int(view()->rows().size()); }
    QAccessibleInterface* child(int index) const override
    {
        // Checked against the present row count before the cache, so lines made for a longer,
        // earlier diff are not handed out once the diff has shrunk. Their entries stay in
        // `m_lines` until the destructor runs.
        if (index < 0 || index >= childCount())
            return nullptr;
        // The same index yields the same interface each time, which readers rely on to recognise a
        // line and indexOfChild() needs to find it.
        if (const auto it = m_lines.constFind(index); it != m_lines.cend())
            return QAccessible::accessibleInterface(*it);
        auto* line = new DiffLineAccessible(view(), index);
        // Registering passes ownership to Qt's cache and returns the id under which the line can
        // be found and later deleted.
        m_lines.insert(index, QAccessible::registerAccessibleInterface(line));
        return line;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Searches only the lines made so far, which is enough because child() is the one place
        // that makes them. The time taken grows with their number.
        for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        }
        return -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

private:
    // Row index to interface id. Mutable because child() is const in Qt's interface yet fills this
    // on demand.
    mutable QHash<int, QAccessible::Id> m_lines;
};

// One line per item: status "done" with text "Build" gives "done: Build".
QString todoLines(const ToolPayloadCase::Todos& todos)
{
    QStringList lines;
    for (const TodoItem& todo : todos.items)
        lines << todo.status + u": "_s + todo.text;
    return lines.join(u'\n');
}

// What a transcript row says: the words of a message or answer; for a tool call its title,
// what it touched, and what it gave back.
QString rowText(const ChatItemView* view)
{
    const ChatItem& item = view->item();
    // Summaries and plain messages return early; everything below deals with tool calls alone.
    if (item.kind == ChatItem::Kind::summary)
        return ChatItemView::summaryLine(item.text);
    if (item.kind != ChatItem::Kind::tool)
        return item.text;
    const ToolCardModel model(item, false);
    QStringList parts{model.label()};
    const QString summary = model.summary();
    if (!summary.isEmpty())
        parts << summary;
    // A to-do list takes the place of the raw detail. Otherwise the detail is added only when it
    // differs from the summary, so that it is not read twice.
    if (const ToolPayloadCase::Todos* todos = item.payload ? item.payload->todos() : nullptr)
        parts << todoLines(*todos);
    else if (item.detail && !item.detail->isEmpty() && *item.detail != summary)
        parts << *item.detail;
    // The card's own output box comes first. Failing that, a command's output is still read, cut
    // to the card's limit so that a huge log does not become one huge string.
    if (const std::optional<QString> output = model.outputBox())
        parts << *output;
    else if (item.payload && item.payload->command() && item.output && !item.output->isEmpty())
        parts << ToolCardModel::cut(*item.output, ToolCardModel::kOutputLimit);
    return parts.join(u'\n');
}

// The short name that goes with rowText(): the agent's name for an answer, whose words stay in the
// text, and label plus summary for a tool call. Label "Edit" and summary "a.cpp" of a failed call
// give "Edit a.cpp, failed". Other kinds use their full text.
QString rowName(const ChatItemView* view)
{
    const ChatItem& item = view->item();
    switch (item.kind) {
    case ChatItem::Kind::assistant:
        return agentDisplayName(view->agent());
    case ChatItem::Kind::tool: {
        const ToolCardModel model(item, false);
        const QString summary = model.summary();
        const QString name = summary.isEmpty() ? model.label() : model.label() + u' ' + summary;
        return item.failed ? name + u", failed"_s : name;
    }
    default:
        return rowText(view);
    }
}

// The terminal's screen as lines without the blanks that pad them, and the cursor's place
// in that text.
struct ScreenText {
    QString text;
    // Offset into `text`, counting one character for each line break.
    int cursor = 0;
};

// Builds text and cursor together so that the offset fits the trimmed text. Rows "ls", "a b" and
// "$ " with the cursor at row 2, column 2 give (2 + 1) + (3 + 1) + 2 = 9, the end of the text.
ScreenText screenText(const TerminalView* view)
{
    const TerminalScreen& screen = view->screen();
    const VTermPos cursor = screen.cursor();
    QStringList rows;
    rows.reserve(screen.rows());
    for (int r = 0; r < screen.rows(); ++r) {
        QString line = screen.rowText(r);
        qsizetype end = line.size();
        while (end > 0 && line.at(end - 1).isSpace())
            --end;
        line.truncate(end);
        // Trimming may cut blanks that the cursor stands behind. A prompt "$ " is trimmed to "$",
        // and with the cursor at column 2 one blank is put back; otherwise the cursor would appear
        // to sit before the blank just typed.
        if (r == cursor.row && line.size() < cursor.col)
            line += QString(cursor.col - line.size(), u' ');
        rows << line;
    }
    // Drops empty rows at the bottom but never the cursor's own row or one above it, so the cursor
    // always has a line to stand on.
    while (rows.size() > cursor.row + 1 && rows.last().isEmpty())
        rows.removeLast();
    ScreenText out;
    // Each row above the cursor counts its length plus 1 for the line break that join() puts after
    // it.
    for (int r = 0; r < cursor.row && r < rows.size(); ++r)
        out.cursor += int(rows.at(r).size()) + 1;
    out.cursor += cursor.row < rows.size() ? std::min(cursor.col, int(rows.at(cursor.row).size())) : 0;
    out.text = rows.join(u'\n');
    return out;
}

// The path comes first, then each line led by its sign, so added and removed lines can be told
// apart by ear.
QString inlineDiffText(const InlineDiff* diff)
{
    QStringList lines{diff->path()};
    for (const LineDiff::Line& line : diff->lines())
        lines << line.sign + u' ' + line.text;
    return lines.join(u'\n');
}

// Qt calls this with the object's class name and, if nothing answers, with the names of its base
// classes in turn. Returning null therefore means "not mine" and leaves the widget to Qt's own
// interfaces. Qt takes over the returned object and caches it, so choices made here hold for the
// widget's lifetime.
QAccessibleInterface* factory(const QString& className, QObject* object)
{
    // Guards the cast below: factories are asked about objects that are not widgets as well.
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == u"WorkspaceRow")
        return new WorkspaceRowAccessible(static_cast<WorkspaceRow*>(widget));
    if (className == u"InspectorTabButton")
        return new PageTabAccessible(static_cast<InspectorTabButton*>(widget));
    if (className == u"DiffTextView")
        return new DiffAccessible(static_cast<DiffTextView*>(widget));
    if (className == u"ChatItemView") {
        auto* view = static_cast<ChatItemView*>(widget);
        // Not a leaf: the row reads as a whole, yet the widgets inside it stay reachable one by
        // one.
        return new TextAccessible(
            widget, QAccessible::ListItem, [view] { return rowText(view); }, [view] { return rowName(view); },
            false);
    }
    if (className == u"TerminalView") {
        auto* view = static_cast<TerminalView*>(widget);
        // A leaf with a cursor. Text and cursor each come from a fresh screenText() call, so
        // output arriving between two queries can shift one against the other.
        return new TextAccessible(
            widget, QAccessible::Terminal, [view] { return screenText(view).text; }, [] { return u"Terminal"_s; }, true,
            [view] { return screenText(view).cursor; });
    }
    if (className == u"InlineDiff") {
        auto* diff = static_cast<InlineDiff*>(widget);
        return new TextAccessible(widget, QAccessible::StaticText, [diff] { return inlineDiffText(diff); },
                                  [diff] { return diff->path(); });
    }
    if (className == u"RichTextLabel") {
        auto* label = static_cast<RichTextLabel*>(widget);
        // No name callback, so the label's whole plain text is also its name.
        return new TextAccessible(widget, QAccessible::StaticText, [label] { return label->toPlainText(); });
    }
    if (className == u"MathBlockView") {
        auto* math = static_cast<MathBlockView*>(widget);
        return new TextAccessible(widget, QAccessible::StaticText, [math] { return math->latex(); });
    }
    if (className == u"ElidedLabel") {
        auto* label = static_cast<ElidedLabel*>(widget);
        return new LabelAccessible(widget, QAccessible::StaticText, [label] { return label->text(); });
    }
    if (className == u"Chip") {
        auto* chip = static_cast<Chip*>(widget);
        return new LabelAccessible(widget, QAccessible::StaticText, [chip] { return chip->text(); });
    }
    if (className == u"DiffStat") {
        auto* stat = static_cast<DiffStat*>(widget);
        return new LabelAccessible(widget, QAccessible::StaticText,
                                   [stat] { return stat->additionsText() + u' ' + stat->deletionsText(); });
    }
    if (className == u"AgentBadge") {
        auto* badge = static_cast<AgentBadge*>(widget);
        return new LabelAccessible(widget, QAccessible::Graphic, [badge] { return agentDisplayName(badge->agent()); });
    }
    if (className == u"Spinner")
        return new LabelAccessible(widget, QAccessible::Animation, [] { return u"Loading"_s; });
    if (className == u"SymbolView") {
        // Decided when the interface is first made, so an accessible name must be set before then
        // for the symbol to count as a graphic. The empty callback is reached only if that name is
        // cleared later.
        if (widget->accessibleName().isEmpty())
            return new DecorationAccessible(widget);
        return new LabelAccessible(widget, QAccessible::Graphic, [] { return QString(); });
    }
    if (className == u"QLabel") {
        // A label that only shows a symbol stands beside the words that say it.
        auto* label = static_cast<QLabel*>(widget);
        // All three conditions must hold; a label with text or a name of its own goes on to Qt's
        // standard handling.
        if (label->text().isEmpty() && label->accessibleName().isEmpty() && !label->pixmap().isNull())
            return new DecorationAccessible(widget);
        return nullptr;
    }
    // Plain containers are recognised by object name, which must be set before the first query.
    // The list role gives the list items inside them a list to belong to.
    if (className == u"QWidget"
        && (object->objectName() == u"repoSection" || object->objectName() == u"statusSection"))
        return new QAccessibleWidget(widget, QAccessible::List);
    return nullptr;
}

} // namespace

namespace AccessibleViews {

// Repeated calls do nothing. It should run before readers query any widget, since interfaces that
// Qt has already cached are not replaced.
void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
}

} // namespace AccessibleViews
