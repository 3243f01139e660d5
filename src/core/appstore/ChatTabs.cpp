/*
 * Edits a workspace's chats by id through the store and holds no chat data of its own. Where a
 * method stops a chat, it does so before changing what the chat holds, so that a running turn is
 * not left working on removed data.
 */
#include "core/appstore/ChatTabs.h"

#include "core/appstore/AppStore.h"

using namespace Qt::StringLiterals;

ChatTabs::ChatTabs(AppStore& store)
    : m_store(store)
{
}

std::optional<QUuid> ChatTabs::addChat(const QUuid& workspaceId, AgentKind agent)
{
    ChatTab tab;
    tab.agent = agent;
    const bool added = m_store.updateWorkspace(workspaceId, [&](Workspace& w) {
        QList<ChatTab> tabs = w.extraChats.value_or(QList<ChatTab>{});
        // The main chat counts as the first: with no extra chats 0 + 2 gives "Chat 2", with one
        // "Chat 3".
        tab.title = u"Chat "_s + QString::number(tabs.size() + 2);
        tabs.append(tab);
        w.extraChats = std::move(tabs);
    });
    if (!added)
        return std::nullopt;
    m_store.save();
    return tab.id;
}

void ChatTabs::closeChat(const QUuid& chatId)
{
    const std::optional<AppStore::FoundChat> found = m_store.chat(chatId);
    // The main chat carries its workspace's id, which is how it is told apart here.
    if (!found || chatId == found->workspace.id)
        return;
    m_store.stop(chatId);
    m_store.updateWorkspace(found->workspace.id, [&](Workspace& w) {
        w.extraChats->removeIf([&](const ChatTab& tab) { return tab.id == chatId; });
    });
    m_store.setTranscript(chatId, std::nullopt);
    m_store.removeTranscriptFile(chatId);
    m_store.save();
}

void ChatTabs::setAgent(const QUuid& chatId, AgentKind agent)
{
    const std::optional<AppStore::FoundChat> found = m_store.chat(chatId);
    if (!found || found->chat.sessionID)
        return;
    m_store.updateChat(chatId, [&](ChatTab& tab) { tab.agent = agent; });
}

void ChatTabs::setModel(const QUuid& chatId, std::optional<QString> model)
{
    m_store.updateChat(chatId, [&](ChatTab& tab) { tab.model = model; });
}

void ChatTabs::clearTranscript(const QUuid& chatId)
{
    if (!m_store.chat(chatId))
        return;
    m_store.stop(chatId);
    m_store.setQueued(chatId, std::nullopt);
    // An empty list, where closeChat() passes none: the chat itself lives on with nothing in it.
    m_store.setTranscript(chatId, QList<ChatItem>{});
    m_store.persistTranscript(chatId);
    m_store.updateChat(chatId, [](ChatTab& tab) {
        // Without a session the chat also accepts setAgent() again.
        tab.sessionID.reset();
        tab.revertNote.reset();
    });
}

void ChatTabs::removeQueued(const QUuid& chatId, const QUuid& messageId)
{
    const auto it = m_store.queued().constFind(chatId);
    if (it == m_store.queued().constEnd())
        return;
    // Edited as a copy and handed back whole, so the change passes through setQueued().
    QList<QueuedMessage> messages = *it;
    messages.removeIf([&](const QueuedMessage& m) { return m.id == messageId; });
    m_store.setQueued(chatId, std::move(messages));
}
