#pragma once

#include "features/chat/ChatRowStates.h"
#include "shared/models/ChatItem.h"
#include "shared/models/ChatTab.h"
#include "shared/models/Workspace.h"

#include "core/appstore/AppStore.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>

class ChatItemView;
class EmptyChat;
class QVariantAnimation;
class WorkingRow;

// The scrolling transcript of one chat: a column at most 860 wide, centred, holding the
// empty chat (no items only), a row per item, the working row while the chat's turn runs
// and a small bottom marker.
//
// Only rows near the viewport exist: those within about a screen of it are made (the
// visible ones at once, the others when idle once the view was first drawn) and placed
// with setGeometry; rows further than two screens away are destroyed. What the reader
// chose in a row survives that in rowStates(). Heights are cached per item and width and
// estimated until measured; a row above the visible ones that changes height moves the
// scroll value with it, so what the reader looks at stays still, and a view at the end
// stays at the end.
//
// Following: the first show opens at the end; a change of the item count or of the
// running state scrolls to the end over 0.2 s, easing out (from further than two screens
// it jumps). A change inside an item scrolls nothing by itself.
class TranscriptView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kMaxColumnWidth = 860;
    static constexpr int kSidePadding = 28;
    static constexpr int kVerticalPadding = 20;
    static constexpr int kSpacing = 14;
    static constexpr int kBottomMarker = 4;
    static constexpr int kFollowMs = 200;

    TranscriptView(AppStore& store, Workspace workspace, ChatTab chat, QWidget* parent = nullptr);
    ~TranscriptView() override;

    // New values of the same chat (agent, title) and its workspace.
    void setChat(const Workspace& workspace, const ChatTab& chat);

    void scrollToEnd(bool animated);
    bool isFollowing() const;
    // Pixels between the bottom of the viewport and the end of the content.
    int distanceToEnd() const;

    ChatRowStates& rowStates() { return m_states; }
    int contentHeight() const { return m_contentHeight; }
    // The rows that exist now, in transcript order.
    QList<ChatItemView*> liveRows() const;
    ChatItemView* row(const QUuid& itemId) const;
    // The rectangle of item `index` in viewport coordinates (estimated when not measured).
    QRect itemRect(int index) const;
    WorkingRow* workingRow() const { return m_working; }
    EmptyChat* emptyChat() const { return m_empty; }

signals:
    // A row's revert control was used; the pane confirms it.
    void revertRequested(const QUuid& itemId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // The item itself stays in the store: a long transcript would otherwise be held twice.
    struct Entry {
        QUuid id;
        // Measured heights by row width, of the item whose hash is `measuredFor`.
        QHash<int, int> measured;
        size_t measuredFor = 0;
        int height = 0;
        ChatItemView* row = nullptr;
    };
    // What stays still across a change of heights: the end, or the first visible row.
    struct Anchor {
        bool atEnd = true;
        QUuid id;
        int offset = 0;
    };

    void onTranscriptChanged(AppStore::TranscriptChange what, int index);
    void onRunningChanged(const QUuid& chatId);
    // Tells assistive technology about the text of `item` from `from` on, as it arrives.
    void announce(const ChatItem& item, qsizetype from);
    void reload();
    void finishLoading();
    void insertEntry(int index, const ChatItem& item);
    bool canRevert(const ChatItem& item) const;
    void refreshRevertOffers();
    void refreshSpecialRows();

    int columnWidth() const;
    int rowWidth() const;
    int estimate(const ChatItem& item, int width) const;
    int heightOf(const Entry& entry, const ChatItem* item) const;
    // The store's items of this chat, in step with the entries between its signals.
    const QList<ChatItem>& items() const;
    // The item of entry `index`; null should the store have moved on without a signal.
    const ChatItem* itemAt(int index) const;
    void measured(Entry& entry, const ChatItem& item, int width, int height);
    void recomputeTops();
    Anchor anchor() const;
    void restore(const Anchor& anchor);
    void setScrollValue(int value);
    int maxScroll() const;

    // Makes the rows the viewport shows (and, with `margin`, the screen around it),
    // destroys far ones, measures and places everything, keeping `anchor` still.
    void updateRows(bool remeasure = false);
    ChatItemView* makeRow(int index);
    bool measureLive();
    // The range of entries that overlap [from, to) in content coordinates.
    std::pair<int, int> entriesIn(int from, int to) const;
    int followRemaining() const;
    void placeRows();
    void settleScrollBar();
    void scheduleIdle();
    void idleWork();

    AppStore& m_store;
    Workspace m_workspace;
    ChatTab m_chat;
    ChatRowStates m_states;
    QList<Entry> m_entries;
    QHash<QUuid, int> m_indexById;
    QList<int> m_tops;
    int m_emptyTop = 0;
    int m_workingTop = 0;
    int m_contentHeight = 0;
    int m_width = -1;
    bool m_running = false;
    bool m_pinned = true;
    bool m_shown = false;
    bool m_painted = false;
    // The store is reading the transcript in the background; it has answered (the rows
    // then wait for the first paint).
    bool m_loading = false;
    bool m_loaded = false;
    bool m_internalScroll = false;
    bool m_revertOffered = true;

    EmptyChat* m_empty = nullptr;
    WorkingRow* m_working = nullptr;
    QVariantAnimation* m_follow;
    int m_followFrom = 0;
    QTimer m_idle;
};
