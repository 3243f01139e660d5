/*
 * Keeps a row of tab buttons in step with a list of chats and turns their signals into selection
 * changes and store calls. A pick, a close of the shown tab and a new chat go through choose(),
 * which updates the highlight and then emits selectedChanged(). Adding or closing a chat changes
 * the store alone; the tabs follow when setChats() is called with the new list.
 */
#include "features/workspace/ChatTabBar.h"

#include "core/appstore/AppStore.h"
#include "features/workspace/ChatTabButton.h"
#include "shared/models/AgentKind.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Theme.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

using namespace Qt::StringLiterals;

ChatTabBar::ChatTabBar(AppStore& store, QUuid workspaceId, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_workspaceId(workspaceId)
    , m_row(new QHBoxLayout(this))
{
    setObjectName(u"chatTabBar"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The bottom line takes one pixel of the lower padding.
    m_row->setContentsMargins(12, 5, 12, 6);
    m_row->setSpacing(4);

    m_newChat = new QToolButton(this);
    m_newChat->setObjectName(u"newChatTab"_s);
    m_newChat->setAutoRaise(true);
    m_newChat->setToolTip(u"New chat tab (Ctrl+T)"_s);
    m_newChat->setAccessibleName(u"New chat tab"_s);
    m_newChat->setIconSize(QSize(13, 13));
    // Popped up by hand rather than set as the button's menu, which would draw an arrow.
    m_newChatMenu = new QMenu(m_newChat);
    m_newChatMenu->setObjectName(u"newChatMenu"_s);
    // One entry per agent kind, each capturing its own agent by value.
    for (AgentKind agent : allCases<AgentKind>())
        m_newChatMenu->addAction(u"New "_s + agentDisplayName(agent) + u" Chat"_s, this, [this, agent] { newChat(agent); });
    connect(m_newChat, &QToolButton::clicked, this,
            [this] { m_newChatMenu->popup(m_newChat->mapToGlobal(QPoint(0, m_newChat->height()))); });
    m_row->addWidget(m_newChat);
    m_row->addStretch(1);

    connect(&m_store, &AppStore::runningChanged, this, &ChatTabBar::refreshRunning);
    AppearanceFollower::follow(this, [this] { restyle(); });
    // Sets the first icon; the follower above repeats this when the appearance changes, since the
    // icon holds an already resolved colour.
    restyle();
}

void ChatTabBar::restyle()
{
    m_newChat->setIcon(Icons::icon("plus"_sf, Theme::subtle.resolve(this), Icons::Weight::semibold));
    update();
}

void ChatTabBar::setChats(const QList<ChatTab>& chats)
{
    if (chats == m_chats && !m_tabs.isEmpty())
        return;
    m_chats = chats;
    // A tab may be asking for this very change (its close button): it goes later.
    for (ChatTabButton* tab : std::as_const(m_tabs)) {
        // Deletion waits for the event loop, so the old tab must leave the layout and be hidden
        // now, or it would show beside its replacement.
        m_row->removeWidget(tab);
        tab->hide();
        tab->deleteLater();
    }
    m_tabs.clear();
    int at = 0;
    for (const ChatTab& chat : chats) {
        // The main chat carries the workspace's own id, and its tab gets no close button.
        auto* tab = new ChatTabButton(chat, chat.id != m_workspaceId, this);
        const QUuid id = chat.id;
        connect(tab, &ChatTabButton::clicked, this, [this, id] { pick(id); });
        connect(tab, &ChatTabButton::closeRequested, this, [this, id] { close(id); });
        // Counting from 0 puts the tabs in list order ahead of the new-chat button and the
        // stretch.
        m_row->insertWidget(at++, tab);
        m_tabs.append(tab);
    }
    // New buttons know neither the selection nor the running state, so both are applied again
    // after a rebuild.
    refreshSelection();
    refreshRunning();
}

void ChatTabBar::setSelected(std::optional<QUuid> chatId)
{
    // Emits nothing, so the owner can set the selection without getting its own change reported
    // back.
    m_selected = chatId;
    refreshSelection();
}

void ChatTabBar::refreshSelection()
{
    // An id without a tab yet highlights none; the next setChats() applies it once the tab exists.
    const QUuid shown = m_selected.value_or(m_workspaceId);
    for (ChatTabButton* tab : std::as_const(m_tabs))
        tab->setSelected(tab->chat().id == shown);
}

void ChatTabBar::refreshRunning()
{
    for (ChatTabButton* tab : std::as_const(m_tabs))
        tab->setRunning(m_store.running().contains(tab->chat().id));
}

void ChatTabBar::choose(std::optional<QUuid> chatId)
{
    setSelected(chatId);
    emit selectedChanged(chatId);
}

void ChatTabBar::pick(const QUuid& chatId) { choose(chatId); }

void ChatTabBar::close(const QUuid& chatId)
{
    if (chatId == m_workspaceId)
        return;
    // Closing a tab that is not shown leaves the selection alone and emits nothing.
    if (m_selected.value_or(m_workspaceId) == chatId)
        choose(m_workspaceId);
    // The store's change rebuilds the tabs, this one among them: nothing after this may
    // touch the tab that asked.
    m_store.closeChat(chatId);
}

void ChatTabBar::newChat(AgentKind agent)
{
    // The store adds the chat before choose() runs, so listeners to selectedChanged() receive an
    // id the store has already handed out.
    choose(m_store.addChat(m_workspaceId, agent));
}

void ChatTabBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::canvas.resolve(this));
    p.fillRect(QRect(0, height() - 1, width(), 1), Theme::border.resolve(this));
}
