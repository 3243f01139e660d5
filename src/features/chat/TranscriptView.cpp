/*
 * Lays out the rows of one chat's transcript by hand inside a scroll area and makes widgets only
 * near the viewport. A change typically takes an anchor(), alters entries or heights, calls
 * recomputeTops() and then restore(), and ends in updateRows(), which makes, destroys and places
 * rows. The order matters: anchor() reads the old tops and restore() the new ones.
 * m_internalScroll marks scroll values the view sets itself, so scrollContentsBy() takes only
 * other changes for the reader's. An idle timer makes further rows ahead once the first paint is
 * over.
 */
#include "features/chat/TranscriptView.h"

#include "features/chat/ChatItemView.h"
#include "features/chat/EmptyChat.h"
#include "features/chat/WorkingRow.h"
#include "shared/components/AfterFirstPaint.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Idle work stops after this long and goes on in the next turn of the event loop; with the
// one row that may overrun it and the paint, a frame stays within 16 ms.
constexpr qint64 kIdleBudgetMs = 4;
constexpr int kWheelStep = 48;

} // namespace

TranscriptView::TranscriptView(AppStore& store, Workspace workspace, ChatTab chat, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_store(store)
    , m_workspace(std::move(workspace))
    , m_chat(std::move(chat))
    , m_follow(new QVariantAnimation(this))
{
    setAccessibleName(u"Conversation"_s);
    setObjectName(u"transcript"_s);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(kWheelStep);

    // The animated value is the share of m_followFrom still to go, not a scroll position, so it
    // runs from 1 down to 0.
    m_follow->setStartValue(1.0);
    m_follow->setEndValue(0.0);
    m_follow->setDuration(kFollowMs);
    m_follow->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_follow, &QVariantAnimation::valueChanged, this, [this] {
        setScrollValue(maxScroll() - followRemaining());
        updateRows();
    });
    // followRemaining() is 0 once the animation has stopped, so this lands exactly on the end
    // whatever the last animated value was.
    connect(m_follow, &QVariantAnimation::finished, this, [this] {
        setScrollValue(maxScroll());
        updateRows();
    });

    // Single shot with a zero interval: one slice of work per turn of the event loop, and
    // idleWork() starts the timer again itself when rows are left over.
    m_idle.setSingleShot(true);
    m_idle.setInterval(0);
    connect(&m_idle, &QTimer::timeout, this, &TranscriptView::idleWork);
    // Rows off the first screen wait until it has been drawn, and so does a saved
    // transcript read meanwhile.
    AfterFirstPaint::run(viewport(), [this] {
        m_painted = true;
        if (m_loading && m_loaded)
            finishLoading();
        scheduleIdle();
    });

    // A long transcript not yet in memory is read off the GUI thread; its rows come with
    // the store's reset, the newest first on screen.
    m_store.loadTranscriptInBackground(m_chat.id);
    // Asked after the load request, so a transcript already in memory fills the entries right here
    // and one still being read waits for transcriptChanged.
    m_loading = !m_store.isTranscriptLoaded(m_chat.id);
    if (!m_loading) {
        m_store.transcript(m_chat.id);
        const QList<ChatItem>& loaded = items();
        m_entries.reserve(loaded.size());
        for (const ChatItem& item : loaded) {
            m_indexById.insert(item.id, int(m_entries.size()));
            // The height stays 0 for now; m_width starts at -1, so the first resizeEvent() sees a
            // new width and fills in estimates.
            m_entries.append(Entry{item.id, {}, 0, 0, nullptr});
        }
    }
    // Both flags are read before refreshSpecialRows(), which needs m_running, and before the
    // signals are connected, since onRunningChanged() acts only on a difference from them.
    m_running = m_store.running().contains(m_chat.id);
    m_revertOffered = !m_store.isRunning(m_workspace.id);
    refreshSpecialRows();

    connect(&m_store, &AppStore::transcriptChanged, this,
            [this](const QUuid& chatId, AppStore::TranscriptChange what, int index) {
                if (chatId == m_chat.id)
                    onTranscriptChanged(what, index);
            });
    connect(&m_store, &AppStore::runningChanged, this, &TranscriptView::onRunningChanged);
    connect(&m_store, &AppStore::awaitedResultChanged, this, [this](const QUuid& chatId, const QUuid& itemId) {
        if (chatId != m_chat.id)
            return;
        // An item without a row needs nothing here, because makeRow() asks the store again when it
        // builds one.
        if (ChatItemView* r = row(itemId))
            r->setResultAwaited(m_store.awaitsResult(itemId));
    });
}

TranscriptView::~TranscriptView() = default;

void TranscriptView::setChat(const Workspace& workspace, const ChatTab& chat)
{
    // Compared before m_chat is overwritten below; afterwards the old agent is gone.
    const bool agentChanged = chat.agent != m_chat.agent;
    m_workspace = workspace;
    m_chat = chat;
    if (m_empty)
        m_empty->setChat(m_workspace, m_chat);
    if (m_working)
        m_working->setAgent(m_chat.agent);
    if (agentChanged) {
        for (Entry& entry : m_entries) {
            if (entry.row) {
                // A copy, so that what setItem() reads does not depend on the item the row is
                // replacing. Entries without a row get the new agent from makeRow().
                const ChatItem item = entry.row->item();
                entry.row->setItem(item, m_chat.agent, canRevert(item));
            }
        }
        const Anchor a = anchor();
        if (measureLive()) {
            recomputeTops();
            restore(a);
        }
        placeRows();
    }
}

// ---- Store changes ------------------------------------------------------------------

void TranscriptView::onTranscriptChanged(AppStore::TranscriptChange what, int index)
{
    // While loading, any change counts as the store's answer. Its kind and index can be ignored
    // because finishLoading() rebuilds the entries from the whole list.
    if (m_loading) {
        m_loaded = true;
        if (m_painted)
            finishLoading();
        return;
    }
    const QList<ChatItem>& items = this->items();
    const int before = int(m_entries.size());
    // The quick path needs the entries to be exactly one step behind: with 5 entries only index 5
    // qualifies. An append at index 7 means changes were missed and goes to reload().
    if (what == AppStore::TranscriptChange::appended && index == before && index < items.size()) {
        // Taken before the insertion, because until recomputeTops() runs m_tops has one element
        // fewer than m_entries.
        const Anchor a = anchor();
        insertEntry(index, items[index]);
        // The first item removes the empty chat, so this comes before recomputeTops(), which would
        // otherwise still reserve its height.
        refreshSpecialRows();
        recomputeTops();
        restore(a);
        updateRows();
        // Comes after updateRows(), so that a row in view already exists and can be the event's
        // target.
        announce(items[index], 0);
    } else if (what == AppStore::TranscriptChange::updated && index >= 0 && index < before
               && index < items.size() && items[index].id == m_entries[index].id) {
        // The store signals only real changes.
        Entry& entry = m_entries[index];
        const ChatItem& item = items[index];
        const Anchor a = anchor();
        // Off screen there is no earlier text to tell the new part by.
        const QString before = entry.row ? entry.row->item().text : QString();
        // The old height stays as the estimate until the row is measured again.
        entry.measured.clear();
        if (entry.row) {
            entry.row->setItem(item, m_chat.agent, canRevert(item));
            measured(entry, item, rowWidth(), entry.row->heightForWidth(rowWidth()));
        }
        recomputeTops();
        restore(a);
        updateRows();
        // Only text that grew at its end is announced: "Hel" becoming "Hello" passes 3, and
        // announce() reports "lo". A text rewritten from its start is not.
        if (item.text.startsWith(before))
            announce(item, before.size());
        return;
    } else {
        // Whatever fits neither quick path, such as a removal, a reset or an index out of step, is
        // reconciled as a whole.
        reload();
    }
    // Compares with the count on entry. A changed count brings the reader to the end even from
    // further up, because scrollToEnd() pins the view again.
    if (int(m_entries.size()) != before)
        scrollToEnd(true);
}

void TranscriptView::announce(const ChatItem& item, qsizetype from)
{
    if (!QAccessible::isActive())
        return;
    // The agent's words and the line that ends its turn; the user knows what they sent and
    // tool calls would drown the answer.
    if (item.kind != ChatItem::Kind::assistant && item.kind != ChatItem::Kind::summary
        && item.kind != ChatItem::Kind::error)
        return;
    const QString text = item.kind == ChatItem::Kind::summary ? ChatItemView::summaryLine(item.text) : item.text;
    // An update that left the text as it was, for example one that changed another field, has
    // nothing new to report.
    if (from >= text.size())
        return;
    // Without a row the view itself stands in as the event's object.
    QObject* target = row(item.id);
    QAccessibleTextInsertEvent event(target ? target : this, int(from), text.mid(from));
    QAccessible::updateAccessibility(&event);
}

void TranscriptView::finishLoading()
{
    // Cleared first, because refreshSpecialRows(), called from reload(), shows no empty chat while
    // m_loading is set.
    m_loading = false;
    reload();
    scrollToEnd(false);
}

// Matches the store's items to the old entries by id, so that rows and measured heights of
// unchanged items survive, whatever their new positions.
void TranscriptView::reload()
{
    const Anchor a = anchor();
    // items() merely looks the chat up in transcripts() and yields an empty list when it is
    // absent, so the store is asked for the transcript first.
    m_store.transcript(m_chat.id);
    const QList<ChatItem>& items = this->items();
    QHash<QUuid, Entry> old;
    for (Entry& entry : m_entries)
        old.insert(entry.id, std::move(entry));
    m_entries.clear();
    m_indexById.clear();
    m_entries.reserve(items.size());
    for (const ChatItem& item : items) {
        auto it = old.find(item.id);
        if (it == old.end()) {
            insertEntry(int(m_entries.size()), item);
            continue;
        }
        Entry entry = std::move(*it);
        old.erase(it);
        // With a row the items are compared directly. Without one only the hash is left to
        // compare, and only if a height was measured, since an estimate needs no invalidating.
        // Entry::height is kept as the estimate in either case.
        if (entry.row ? entry.row->item() != item : !entry.measured.isEmpty() && entry.measuredFor != qHash(item)) {
            entry.measured.clear();
            if (entry.row)
                entry.row->setItem(item, m_chat.agent, canRevert(item));
        }
        m_indexById.insert(item.id, int(m_entries.size()));
        m_entries.append(std::move(entry));
    }
    // What is left in `old` has vanished from the transcript. Only here is the reader's state for
    // a row forgotten; a row destroyed for being far away keeps it.
    for (const Entry& gone : std::as_const(old)) {
        m_states.forget(gone.id);
        if (gone.row) {
            gone.row->hide();
            // Deleted later because the row may be the sender of a signal still being handled; it
            // was hidden above since it would otherwise stay on screen until then.
            gone.row->deleteLater();
        }
    }
    refreshSpecialRows();
    // Rows given a new item have lost their cached heights and need measuring before the tops are
    // summed up.
    measureLive();
    recomputeTops();
    restore(a);
    updateRows();
}

void TranscriptView::insertEntry(int index, const ChatItem& item)
{
    Entry entry{item.id, {}, 0, estimate(item, rowWidth()), nullptr};
    m_entries.insert(index, std::move(entry));
    if (index == m_entries.size() - 1) {
        // At the end no other position shifts, which keeps filling a long transcript linear.
        m_indexById.insert(item.id, index);
    } else {
        for (int i = index; i < m_entries.size(); ++i)
            m_indexById.insert(m_entries[i].id, i);
    }
}

void TranscriptView::onRunningChanged(const QUuid& chatId)
{
    // Any chat of the workspace running withdraws every revert offer: the store refuses a
    // revert while one does.
    const bool offered = !m_store.isRunning(m_workspace.id);
    if (offered != m_revertOffered) {
        m_revertOffered = offered;
        refreshRevertOffers();
    }
    // Checked only after the revert offers, which depend on the whole workspace; the working row
    // depends on this chat alone.
    if (chatId != m_chat.id)
        return;
    const bool running = m_store.running().contains(m_chat.id);
    // A signal that changes nothing for this chat must not scroll the reader to the end.
    if (running == m_running)
        return;
    const Anchor a = anchor();
    m_running = running;
    refreshSpecialRows();
    recomputeTops();
    restore(a);
    updateRows();
    scrollToEnd(true);
}

bool TranscriptView::canRevert(const ChatItem& item) const
{
    return item.checkpoint.has_value() && m_revertOffered;
}

void TranscriptView::refreshRevertOffers()
{
    for (Entry& entry : m_entries) {
        if (!entry.row || !entry.row->item().checkpoint)
            continue;
        const ChatItem item = entry.row->item();
        // Rows whose offer already matches are left alone. Rows made later ask canRevert() in
        // makeRow().
        if (entry.row->canRevert() != canRevert(item))
            entry.row->setItem(item, m_chat.agent, canRevert(item));
    }
}

// Brings the empty chat and the working row in line with the entries and m_running; calling it
// again without a change does nothing. It lays out nothing, so recomputeTops() must follow before
// rows are placed.
void TranscriptView::refreshSpecialRows()
{
    // Until the transcript is read, an empty list is no empty chat.
    if (m_entries.isEmpty() && !m_empty && !m_loading) {
        m_empty = new EmptyChat(m_store, m_workspace, m_chat, viewport());
        m_empty->show();
    } else if (!m_entries.isEmpty() && m_empty) {
        m_empty->hide();
        m_empty->deleteLater();
        // Reset at once although the widget lives a little longer, since the layout code takes a
        // non-null pointer to mean that the space is needed.
        m_empty = nullptr;
    }
    if (m_running && !m_working) {
        m_working = new WorkingRow(m_chat.agent, viewport());
        m_working->show();
    } else if (!m_running && m_working) {
        m_working->hide();
        m_working->deleteLater();
        m_working = nullptr;
    }
}

// ---- Geometry -----------------------------------------------------------------------

int TranscriptView::columnWidth() const
{
    return std::min(viewport()->width(), kMaxColumnWidth);
}

int TranscriptView::rowWidth() const
{
    // A viewport 1000 wide gives a column of 860 and rows of 804; one 600 wide gives rows of 544.
    // The lower bound of 1 keeps the width positive in a very narrow view.
    return std::max(1, columnWidth() - 2 * kSidePadding);
}

int TranscriptView::estimate(const ChatItem& item, int width) const
{
    // Rough line counts at an average glyph width; measuring replaces them once a row is
    // made, and the scroll value follows so nothing visible moves.
    auto lines = [](const QString& text, int charsPerLine) {
        // Each paragraph counts one line plus its full multiples of charsPerLine: 300 characters
        // at 114 per line give 1 + 2 = 3. An empty paragraph still counts one. The divisor is kept
        // at 1 or more because a narrow width can make charsPerLine zero or negative.
        int count = 0;
        for (const QStringView paragraph : QStringView(text).split(u'\n'))
            count += 1 + int(paragraph.size()) / std::max(1, charsPerLine);
        return count;
    };
    switch (item.kind) {
    case ChatItem::Kind::user:
        return 24 + 19 * lines(item.text, (width - ChatItemView::kBubbleMinimumLead - 28) / 7);
    case ChatItem::Kind::assistant:
        return 8 + 21 * lines(item.text, (width - ChatItemView::kIndent) / 7);
    case ChatItem::Kind::tool:
        return 38;
    case ChatItem::Kind::notice:
        return 18 * lines(item.text, width / 7);
    case ChatItem::Kind::error:
        return 24 + 18 * lines(item.text, (width - 40) / 7);
    case ChatItem::Kind::summary:
        return 18;
    }
    return 20;
}

// Prefers the height measured at exactly this width, so returning to an earlier width needs no new
// estimate. Next comes an estimate, and without an item the last known height.
int TranscriptView::heightOf(const Entry& entry, const ChatItem* item) const
{
    const int w = rowWidth();
    const auto it = entry.measured.constFind(w);
    if (it != entry.measured.cend())
        return *it;
    return item ? estimate(*item, w) : entry.height;
}

const QList<ChatItem>& TranscriptView::items() const
{
    // Static, so that the reference returned for an absent transcript stays valid.
    static const QList<ChatItem> none;
    const auto it = m_store.transcripts().constFind(m_chat.id);
    return it != m_store.transcripts().cend() ? *it : none;
}

const ChatItem* TranscriptView::itemAt(int index) const
{
    const QList<ChatItem>& all = items();
    // The ids are compared as well as the bounds, since the same position in both lists does not
    // prove that it is the same item.
    if (index < 0 || index >= all.size() || index >= m_entries.size() || all[index].id != m_entries[index].id)
        return nullptr;
    return &all[index];
}

void TranscriptView::measured(Entry& entry, const ChatItem& item, int width, int height)
{
    // Heights measured for another content of the item are dropped when a reload finds it
    // changed; the hash tells without keeping a copy of the item.
    if (entry.measured.isEmpty())
        entry.measuredFor = qHash(item);
    // The hash above is taken only while the cache is empty, so whoever changes an item's content
    // must clear `measured` first, or new heights would be filed under the old content's hash.
    entry.measured.insert(width, height);
    entry.height = height;
}

// Stacks everything from top to bottom. Two rows of 38 and 50 get the tops 20 and 20 + 38 + 14 =
// 72; the sum then stands at 136, and the content is 136 + 4 + 20 = 160 high. The scroll value may
// be clamped by the new range, so callers restore their anchor afterwards.
void TranscriptView::recomputeTops()
{
    const int w = rowWidth();
    int y = kVerticalPadding;
    if (m_empty) {
        m_emptyTop = y;
        y += m_empty->heightForWidth(w) + kSpacing;
    }
    m_tops.resize(m_entries.size());
    for (int i = 0; i < m_entries.size(); ++i) {
        m_tops[i] = y;
        y += m_entries[i].height + kSpacing;
    }
    if (m_working) {
        m_workingTop = y;
        y += m_working->sizeHint().height() + kSpacing;
    }
    m_contentHeight = y + kBottomMarker + kVerticalPadding;

    QScrollBar* bar = verticalScrollBar();
    // setRange() can move the value and so call scrollContentsBy(), which would take it for the
    // reader's scrolling and unpin the view. The old flag is put back rather than cleared, so
    // nested use works.
    const bool internal = std::exchange(m_internalScroll, true);
    bar->setRange(0, maxScroll());
    bar->setPageStep(std::max(1, viewport()->height()));
    m_internalScroll = internal;
}

int TranscriptView::maxScroll() const
{
    return std::max(0, m_contentHeight - viewport()->height());
}

int TranscriptView::distanceToEnd() const
{
    return maxScroll() - verticalScrollBar()->value();
}

QRect TranscriptView::itemRect(int index) const
{
    if (index < 0 || index >= m_entries.size() || index >= m_tops.size())
        return {};
    const int x = (viewport()->width() - columnWidth()) / 2 + kSidePadding;
    return QRect(x, m_tops[index] - verticalScrollBar()->value(), rowWidth(), m_entries[index].height);
}

std::pair<int, int> TranscriptView::entriesIn(int from, int to) const
{
    // The first entry whose bottom lies below `from`, up to the first whose top is at or
    // below `to`.
    auto first = std::upper_bound(m_tops.cbegin(), m_tops.cend(), from);
    // With tops 20 and 72 and a first height of 38, `from` 30 finds index 1 and steps back to 0,
    // as 20 + 38 = 58 lies below 30. `from` 60 falls into the gap and stays at 1. One step back
    // suffices because rows do not overlap.
    int begin = int(first - m_tops.cbegin());
    if (begin > 0 && m_tops[begin - 1] + m_entries[begin - 1].height > from)
        --begin;
    auto last = std::lower_bound(m_tops.cbegin(), m_tops.cend(), to);
    return {begin, int(last - m_tops.cbegin())};
}

TranscriptView::Anchor TranscriptView::anchor() const
{
    // The default Anchor stands for the end.
    if (m_pinned)
        return {};
    const int value = verticalScrollBar()->value();
    const auto [begin, end] = entriesIn(value, value + viewport()->height());
    // A row already on screen keeps its place rather than one still estimated.
    for (int i = begin; i < end; ++i)
        if (m_entries[i].row)
            return {false, m_entries[i].id, m_tops[i] - value};
    if (begin < end)
        return {false, m_entries[begin].id, m_tops[begin] - value};
    // With no entry in view, for example beside the empty chat, the scroll value itself is kept,
    // negated; restore() negates it back.
    return {false, {}, -value};
}

// Needs fresh tops. A row at 72 seen from scroll value 100 has the offset -28; if its top moves to
// 90, the value becomes 90 + 28 = 118 and the row stays where it was on screen. If the anchored
// row is gone, the current value is merely clamped to the new range.
void TranscriptView::restore(const Anchor& a)
{
    if (a.atEnd) {
        // A running follow keeps its remaining distance to the new end instead of jumping there.
        // The empty chat stays at its top although the view is pinned.
        setScrollValue(m_empty && m_entries.isEmpty() ? 0 : maxScroll() - followRemaining());
        return;
    }
    const int index = m_indexById.value(a.id, -1);
    if (index >= 0 && index < m_tops.size())
        setScrollValue(m_tops[index] - a.offset);
    else if (a.id.isNull())
        setScrollValue(-a.offset);
    else
        setScrollValue(verticalScrollBar()->value());
}

void TranscriptView::setScrollValue(int value)
{
    // With the flag set, scrollContentsBy() returns without moving the rows, so the caller has to
    // place them.
    const bool internal = std::exchange(m_internalScroll, true);
    verticalScrollBar()->setValue(std::clamp(value, 0, maxScroll()));
    m_internalScroll = internal;
}

int TranscriptView::followRemaining() const
{
    if (m_follow->state() != QAbstractAnimation::Running)
        return 0;
    // Starting 300 pixels away, an animated value of 0.5 leaves the view 150 pixels short of the
    // end.
    return qRound(m_followFrom * m_follow->currentValue().toReal());
}

// ---- Rows ---------------------------------------------------------------------------

ChatItemView* TranscriptView::makeRow(int index)
{
    const ChatItem* item = itemAt(index);
    if (!item)
        return nullptr;
    Entry& entry = m_entries[index];
    auto* row = new ChatItemView(*item, m_chat.agent, canRevert(*item), &m_states, viewport());
    // Asked for every new row, because awaitedResultChanged reaches only rows that exist at the
    // time.
    row->setResultAwaited(m_store.awaitsResult(item->id));
    connect(row, &ChatItemView::revertRequested, this, &TranscriptView::revertRequested);
    entry.row = row;
    const int w = rowWidth();
    // Replaces the estimate in entry.height but not the tops; callers compare the height before
    // and after to see whether they must recompute them.
    measured(entry, *item, w, row->heightForWidth(w));
    return row;
}

bool TranscriptView::measureLive()
{
    const int w = rowWidth();
    bool changed = false;
    for (Entry& entry : m_entries) {
        if (!entry.row)
            continue;
        const int h = entry.row->heightForWidth(w);
        // Compared before measured() overwrites entry.height. An unchanged height is still
        // recorded, since it may be the first one at this width.
        changed |= h != entry.height;
        measured(entry, entry.row->item(), w, h);
    }
    return changed;
}

void TranscriptView::updateRows(bool remeasure)
{
    // Comes first because it can resize the viewport and so run resizeEvent(), and with it this
    // method, before the anchor is taken.
    settleScrollBar();
    // One anchor serves every pass, so corrections do not add up to a drift.
    const Anchor a = anchor();
    const int screen = std::max(1, viewport()->height());
    bool changed = remeasure && measureLive();
    // Made rows replace estimates; a few passes settle what the viewport then shows.
    for (int pass = 0; pass < 4; ++pass) {
        if (changed) {
            recomputeTops();
            restore(a);
        }
        changed = false;
        // Read again in each pass, since restore() may have moved it and other entries may now be
        // in view.
        const int value = verticalScrollBar()->value();
        const auto [begin, end] = entriesIn(value, value + screen);
        for (int i = begin; i < end; ++i) {
            if (m_entries[i].row)
                continue;
            const int before = m_entries[i].height;
            makeRow(i);
            // A row shorter than its estimate can bring further entries into view, so a changed
            // height calls for another pass.
            changed |= m_entries[i].height != before;
        }
        if (!changed)
            break;
    }
    const int value = verticalScrollBar()->value();
    // At value 4000 with a screen of 800, rows between 2400 and 6400 are kept, while idleWork()
    // makes them only between 3200 and 5600. The screen of slack keeps small scrolls back and
    // forth from destroying and remaking rows. Measured heights stay in the entry.
    const auto [keepBegin, keepEnd] = entriesIn(value - 2 * screen, value + 3 * screen);
    for (int i = 0; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        if (entry.row && (i < keepBegin || i >= keepEnd)) {
            entry.row->hide();
            entry.row->deleteLater();
            entry.row = nullptr;
        }
    }
    placeRows();
    scheduleIdle();
}

void TranscriptView::settleScrollBar()
{
    // The bar shows or hides a turn of the event loop after its range changes, and the
    // viewport's width with it: rows made before then would be laid out at both widths.
    // Laying the bars out now resizes the viewport first (resizeEvent).
    const QScrollBar* bar = verticalScrollBar();
    // A bar whose visibility disagrees with its range has a layout pending. The policy is set to
    // the value it already has, purely for the layout that the call triggers.
    if (isVisible() && bar->isVisible() != (bar->maximum() > bar->minimum()))
        setVerticalScrollBarPolicy(verticalScrollBarPolicy());
}

void TranscriptView::placeRows()
{
    const int value = verticalScrollBar()->value();
    const int x = (viewport()->width() - columnWidth()) / 2 + kSidePadding;
    const int w = rowWidth();
    for (int i = 0; i < m_entries.size(); ++i) {
        ChatItemView* row = m_entries[i].row;
        if (!row)
            continue;
        row->setGeometry(x, m_tops[i] - value, w, m_entries[i].height);
        // Shown only after setGeometry(), so that a new row does not flash at the viewport's
        // corner. isHidden() is used because isVisible() is also false while the whole view is
        // hidden.
        if (row->isHidden())
            row->show();
    }
    if (m_empty)
        m_empty->setGeometry(x, m_emptyTop - value, w, m_empty->heightForWidth(w));
    if (m_working)
        m_working->setGeometry(x, m_workingTop - value, w, m_working->sizeHint().height());
}

void TranscriptView::scheduleIdle()
{
    // Before the first paint nothing starts; the paint callback sets m_painted and calls this
    // again.
    if (m_painted && !m_idle.isActive())
        m_idle.start();
}

void TranscriptView::idleWork()
{
    // Rows within a screen of the viewport are made ahead, nearest first, so that
    // scrolling finds them ready.
    QElapsedTimer timer;
    timer.start();
    const Anchor a = anchor();
    const int screen = std::max(1, viewport()->height());
    const int value = verticalScrollBar()->value();
    const auto [visibleBegin, visibleEnd] = entriesIn(value, value + screen);
    const auto [begin, end] = entriesIn(value - screen, value + 2 * screen);
    QList<int> order;
    // Alternates between below and above until both sides are used up. With entries 10 to 13
    // visible and 6 to 16 in range, the order is 14, 9, 15, 8, 16, 7, 6.
    for (int below = visibleEnd, above = visibleBegin - 1; below < end || above >= begin; ++below, --above) {
        if (below < end)
            order << below;
        if (above >= begin)
            order << above;
    }
    bool changed = false;
    bool more = false;
    for (int i : std::as_const(order)) {
        if (m_entries[i].row)
            continue;
        // Tested before each row is made, so a single slow row can exceed the budget but no second
        // one is begun after it.
        if (timer.elapsed() >= kIdleBudgetMs) {
            more = true;
            break;
        }
        const int before = m_entries[i].height;
        makeRow(i);
        changed |= m_entries[i].height != before;
    }
    if (changed) {
        // Once for the whole batch; nothing inside the loop reads the tops.
        recomputeTops();
        restore(a);
    }
    placeRows();
    if (more)
        m_idle.start();
}

QList<ChatItemView*> TranscriptView::liveRows() const
{
    QList<ChatItemView*> rows;
    for (const Entry& entry : m_entries)
        if (entry.row)
            rows << entry.row;
    return rows;
}

ChatItemView* TranscriptView::row(const QUuid& itemId) const
{
    const int index = m_indexById.value(itemId, -1);
    // Null both for an unknown id and for an item whose row does not exist at the moment, so
    // callers must check.
    return index >= 0 ? m_entries[index].row : nullptr;
}

// ---- Following ----------------------------------------------------------------------

void TranscriptView::scrollToEnd(bool animated)
{
    // Set before any return below, so anchors taken from now on hold the end as the content grows.
    m_pinned = true;
    // An empty chat's art and prompts read from the top; their end is no news.
    if (m_empty && m_entries.isEmpty()) {
        m_follow->stop();
        setScrollValue(0);
        updateRows();
        return;
    }
    const int distance = distanceToEnd();
    // In a viewport 800 high, a distance of 1600 is still animated and 1601 jumps. A hidden view
    // jumps too, and with no distance left there is nothing to animate.
    if (!animated || !isVisible() || distance > 2 * viewport()->height() || distance <= 0) {
        m_follow->stop();
        setScrollValue(maxScroll());
        updateRows();
        return;
    }
    // The animation runs on the distance to the end, so growth meanwhile is absorbed.
    m_follow->stop();
    // Set before start(), because the valueChanged handler reads it through followRemaining() as
    // soon as the animation runs.
    m_followFrom = distance;
    m_follow->start();
}

bool TranscriptView::isFollowing() const
{
    return m_follow->state() == QAbstractAnimation::Running;
}

// ---- Events -------------------------------------------------------------------------

void TranscriptView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // Only the first show goes to the end; a view hidden and shown again keeps its place.
    if (!m_shown) {
        m_shown = true;
        recomputeTops();
        scrollToEnd(false);
    }
}

void TranscriptView::resizeEvent(QResizeEvent* event)
{
    // Taken while the tops still describe the old layout.
    const Anchor a = anchor();
    QAbstractScrollArea::resizeEvent(event);
    const int w = rowWidth();
    // A change of the viewport's height alone leaves row heights valid, so only the range and the
    // set of rows are updated.
    if (w != m_width) {
        m_width = w;
        const QList<ChatItem>& all = items();
        for (int i = 0; i < m_entries.size(); ++i) {
            Entry& entry = m_entries[i];
            entry.height = heightOf(entry, i < all.size() && all[i].id == entry.id ? &all[i] : nullptr);
        }
        // Live rows are measured at the new width at once, which replaces the estimates just set
        // for them.
        measureLive();
    }
    recomputeTops();
    restore(a);
    updateRows();
}

void TranscriptView::scrollContentsBy(int, int dy)
{
    // Whoever set the value internally places the rows afterwards and has decided about m_pinned
    // already.
    if (m_internalScroll)
        return;
    // Moves the rows and repaints only the strip that scrolled in; placing them again
    // below then finds them where they belong.
    viewport()->scroll(0, dy);
    // The reader scrolled: follow the end only from the end.
    m_follow->stop();
    // Scrolling back down to the end pins the view again, with no separate action by the reader.
    m_pinned = verticalScrollBar()->value() >= maxScroll();
    updateRows();
}

void TranscriptView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Home:
        // Goes through the bar like a scroll by the reader, so scrollContentsBy() stops a running
        // follow and updates m_pinned.
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
        return;
    case Qt::Key_End:
        // Not a bar action, because that would change nothing when the value is already at the
        // maximum; scrollToEnd() pins the view in any case.
        scrollToEnd(false);
        return;
    case Qt::Key_PageUp:
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        return;
    case Qt::Key_PageDown:
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

bool TranscriptView::viewportEvent(QEvent* event)
{
    // A row (or the empty chat) changed its height on its own: a card opened, a diagram
    // sized itself, the agent's card replaced the prompts.
    if (event->type() == QEvent::LayoutRequest) {
        // Rows are placed by hand, so no layout reacts to this request. The anchor keeps the first
        // live row in view still, or the end if the view is pinned, while the changed heights are
        // measured.
        const Anchor a = anchor();
        measureLive();
        recomputeTops();
        restore(a);
        updateRows();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}
