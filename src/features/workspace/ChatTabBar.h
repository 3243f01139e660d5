#pragma once

#include "shared/models/ChatTab.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <optional>

class AppStore;
class ChatTabButton;
class QHBoxLayout;
class QMenu;
class QToolButton;

// The chats of a workspace as tabs: the main chat first, then the extra chats, and a menu
// that starts a new chat with either agent. The selection belongs to the workspace view:
// the bar shows what it is given and reports the user's picks through selectedChanged().
// No selection stands for the main chat. Closing the selected tab hands the selection to
// the main chat first, so it never points at a closed tab.
class ChatTabBar : public QWidget {
    Q_OBJECT
public:
    ChatTabBar(AppStore& store, QUuid workspaceId, QWidget* parent = nullptr);

    // Rebuilds the tabs only when the list differs from the one shown.
    void setChats(const QList<ChatTab>& chats);
    QList<ChatTab> chats() const { return m_chats; }

    std::optional<QUuid> selected() const { return m_selected; }
    void setSelected(std::optional<QUuid> chatId);

    QList<ChatTabButton*> tabs() const { return m_tabs; }
    QToolButton* newChatButton() const { return m_newChat; }
    QMenu* newChatMenu() const { return m_newChatMenu; }

    // The user's actions, as the tabs and the menu perform them.
    void pick(const QUuid& chatId);
    void close(const QUuid& chatId);
    void newChat(AgentKind agent);

signals:
    void selectedChanged(std::optional<QUuid> chatId);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void choose(std::optional<QUuid> chatId);
    void refreshSelection();
    void refreshRunning();
    void restyle();

    AppStore& m_store;
    QUuid m_workspaceId;
    QList<ChatTab> m_chats;
    std::optional<QUuid> m_selected;
    QList<ChatTabButton*> m_tabs;
    QHBoxLayout* m_row;
    QToolButton* m_newChat;
    QMenu* m_newChatMenu;
};
