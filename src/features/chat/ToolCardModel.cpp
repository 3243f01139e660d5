/*
 * Turns a chat item into what its card shows: icon, label, summary, counts, status mark and the
 * texts of the detail. The results are worked out from the item at each call, so the card makes a
 * new model whenever the item changes. Most answers depend on the payload's kind, and an item
 * without a payload falls back to its detail text and tool name. Long texts are cut before they
 * reach a widget.
 */
#include "features/chat/ToolCardModel.h"

#include "shared/text/Text.h"
#include "shared/theme/Icons.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// The state is read before either field is written, since both describe it. Afterwards exactly one
// of them is true: toggling an open card gives expanded false and collapsedByUser true, which
// records that the user closed it.
void ToolCardModel::Disclosure::toggle(bool autoExpand)
{
    const bool open = isOpen(autoExpand);
    expanded = !open;
    collapsedByUser = open;
}

ToolCardModel::ToolCardModel(const ChatItem& item, bool resultAwaited)
    : m_item(item)
    , m_resultAwaited(resultAwaited)
{
}

// Names are compared exactly, with case, and an unknown tool gets the wrench and screwdriver.
QString ToolCardModel::icon(const QString& toolName)
{
    if (toolName == u"Bash"_s || toolName == u"Run"_s || toolName == u"Setup script"_s)
        return "terminal"_sf;
    if (toolName == u"Read"_s)
        return "doc.text"_sf;
    if (toolName == u"Edit"_s || toolName == u"Write"_s || toolName == u"MultiEdit"_s
        || toolName == u"NotebookEdit"_s)
        return "pencil"_sf;
    if (toolName == u"Grep"_s || toolName == u"Glob"_s || toolName == u"Search"_s || toolName == u"WebSearch"_s)
        return "magnifyingglass"_sf;
    if (toolName == u"WebFetch"_s)
        return "globe"_sf;
    if (toolName == u"Task"_s || toolName == u"Agent"_s)
        return "person.2"_sf;
    if (toolName == u"TodoWrite"_s)
        return "checklist"_sf;
    return "wrench.and.screwdriver"_sf;
}

QString ToolCardModel::label(const QString& toolName)
{
    if (toolName == u"Bash"_s || toolName == u"Run"_s)
        return u"Ran"_s;
    if (toolName == u"Read"_s)
        return u"Read"_s;
    if (toolName == u"Edit"_s || toolName == u"MultiEdit"_s)
        return u"Edited"_s;
    if (toolName == u"Write"_s)
        return u"Wrote"_s;
    if (toolName == u"Grep"_s)
        return u"Searched"_s;
    if (toolName == u"Glob"_s)
        return u"Listed"_s;
    if (toolName == u"WebFetch"_s)
        return u"Fetched"_s;
    if (toolName == u"WebSearch"_s || toolName == u"Search"_s)
        return u"Searched the web"_s;
    if (toolName == u"TodoWrite"_s)
        return u"Plan"_s;
    if (toolName == u"Task"_s || toolName == u"Agent"_s)
        return u"Delegated"_s;
    // Tools without a wording above, such as NotebookEdit or Setup script, show their own name.
    return toolName;
}

ThemeColor ToolCardModel::tint() const
{
    return m_item.failed ? Theme::warning : Theme::accent;
}

QString ToolCardModel::summary() const
{
    // A to-do list's detail is the raw input; how far the list has come says more.
    if (const ToolPayload::Todos* todos = m_item.payload ? m_item.payload->todos() : nullptr) {
        // Counts only the exact status "completed": with one such item out of three the summary is
        // "1 of 3 done", and an empty list gives "0 of 0 done".
        const auto done = std::count_if(todos->items.cbegin(), todos->items.cend(),
                                        [](const TodoItem& todo) { return todo.status == u"completed"_s; });
        return u"%1 of %2 done"_s.arg(done).arg(todos->items.size());
    }
    if (!m_item.detail)
        return {};
    const qsizetype feed = m_item.detail->indexOf(u'\n');
    // The line feed itself is left out, so "a\nb" gives "a". A detail that starts with a line feed
    // gives an empty summary.
    return feed < 0 ? *m_item.detail : m_item.detail->left(feed);
}

// To-do lists always open by themselves, edits only while their old and new texts together stay
// below the limit, and everything else waits for a click.
bool ToolCardModel::autoExpand() const
{
    if (!m_item.payload)
        return false;
    if (m_item.payload->todos())
        return true;
    const ToolPayload::Edit* edit = m_item.payload->edit();
    if (!edit)
        return false;
    // Counted only as far as the limit, so a huge edit costs no more than a small one.
    qsizetype left = kAutoExpandLimit;
    for (const TextEdit& e : edit->edits) {
        left -= Text::lengthUpTo(e.oldText, left);
        left -= Text::lengthUpTo(e.newText, left);
        // Reaching the limit exactly already keeps the card closed: with a limit of 100, texts of
        // 60 and 40 leave 0 and it stays closed, while 60 and 39 leave 1 and it opens.
        if (left <= 0)
            return false;
    }
    return true;
}

// Counts all lines of both texts instead of comparing them, so unchanged lines count on both
// sides: replacing "a\nb" by "a\nb\nc" gives 3 additions and 2 deletions. No value means that the
// item is not an edit.
std::optional<ToolCardModel::LineCounts> ToolCardModel::diffStat() const
{
    const ToolPayload::Edit* edit = m_item.payload ? m_item.payload->edit() : nullptr;
    if (!edit)
        return std::nullopt;
    LineCounts counts;
    for (const TextEdit& e : edit->edits) {
        counts.additions += lineCount(e.newText);
        counts.deletions += lineCount(e.oldText);
    }
    return counts;
}

ToolCardModel::StatusMark ToolCardModel::statusMark() const
{
    const bool todos = m_item.payload && m_item.payload->todos();
    // Edits and to-do lists are complete when they arrive; their results may never come.
    if (!m_item.output && !todos && m_item.text != u"Edit"_s && m_item.text != u"TodoWrite"_s) {
        // A result that can still come takes precedence over the failed flag, so the spinner stays
        // until the output arrives or the wait ends.
        if (m_resultAwaited)
            return StatusMark::spinner;
        return m_item.failed ? StatusMark::failed : StatusMark::noResult;
    }
    // An output that is present but empty counts as a result and ends up here.
    return m_item.failed ? StatusMark::failed : StatusMark::none;
}

// No value means no box, and the card then hides the frame. ToolCard::buildDetail leaves the box
// out for the same two payload kinds, so keep both in step.
std::optional<QString> ToolCardModel::outputBox() const
{
    if (m_item.payload && (m_item.payload->todos() || m_item.payload->command()))
        return std::nullopt;
    if (!m_item.output || m_item.output->isEmpty())
        return std::nullopt;
    return cut(*m_item.output, kOutputLimit);
}

ThemeColor ToolCardModel::outputColor() const
{
    return m_item.failed ? Theme::warning : Theme::subtle;
}

// An empty written file still gives a value, an empty text; no value means that the payload is not
// a write.
std::optional<QString> ToolCardModel::writtenContent() const
{
    const ToolPayload::Write* write = m_item.payload ? m_item.payload->write() : nullptr;
    if (!write)
        return std::nullopt;
    return cut(write->content, kWrittenLimit);
}

ToolCardModel::TodoStyle ToolCardModel::todoStyle(const QString& status)
{
    if (status == u"completed"_s)
        return {"checkmark.circle.fill"_sf, Theme::accent, true, false};
    if (status == u"in_progress"_s)
        return {"circle.dotted.circle"_sf, Theme::accent, false, true};
    if (status == u"pending"_s)
        return {"circle"_sf, Theme::subtle, false, false};
    // An unknown status gets the open circle of a pending item, but in the accent colour.
    return {"circle"_sf, Theme::accent, false, false};
}

// A line feed at the end opens one more line: "a" is 1, "a\n" is 2, and an empty text is 0.
int ToolCardModel::lineCount(QStringView text)
{
    return text.isEmpty() ? 0 : int(text.count(u'\n')) + 1;
}

QString ToolCardModel::cut(const QString& text, qsizetype limit)
{
    // The prefix is the whole text exactly when the text has no more than `limit` characters.
    const QString head = Text::prefix(text, limit);
    if (head.size() == text.size())
        return text;
    // The mark comes on top of the limit, so a cut text is two characters longer than its prefix:
    // "abcdefg" cut at 5 becomes "abcde", a line feed and the ellipsis.
    return head + u"\n\u2026"_s;
}
