#pragma once

#include "shared/models/AgentKind.h"

#include <QString>
#include <QUuid>

#include <optional>

class AppStore;

// The chat tabs of a workspace beside its main chat, and what a tab's conversation holds:
// its agent and model, its transcript and its waiting messages. The main chat lives on
// its workspace; the store's chats() and chat() read both. Owned by the store.
class ChatTabs {
public:
    explicit ChatTabs(AppStore& store);

    // A new extra chat "Chat N"; none when no workspace has the id.
    std::optional<QUuid> addChat(const QUuid& workspaceId, AgentKind agent);
    // Stops and removes an extra chat with its transcript file; the main chat stays.
    void closeChat(const QUuid& chatId);
    // Only while the chat has no agent session.
    void setAgent(const QUuid& chatId, AgentKind agent);
    void setModel(const QUuid& chatId, std::optional<QString> model);
    // Stops the chat and starts its conversation afresh.
    void clearTranscript(const QUuid& chatId);
    void removeQueued(const QUuid& chatId, const QUuid& messageId);

private:
    AppStore& m_store;
};
