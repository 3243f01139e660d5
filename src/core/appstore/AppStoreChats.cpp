// Chat tabs (the main chat lives on its workspace) and their transcripts and queues.

#include "core/appstore/AppStore.h"

#include <QFile>

namespace {

// Presents a workspace's chats as one list, though the main chat is stored in the workspace's own
// fields and the others in extraChats. The main chat shares the workspace's id, which is how the
// code tells the two kinds apart. Lookups hand out copies, so edits go back through updateChat,
// which also saves the state. Transcripts are cached in m_transcripts and read from file on first
// use; the mutators change the cache and emit transcriptChanged, while writing to disk is a
// separate persistTranscript call.
ChatTab mainChat(const Workspace& w)
{
    ChatTab tab;
    tab.id = w.id;
    tab.title = QStringLiteral("Chat");
    tab.agent = w.agent;
    tab.sessionID = w.sessionID;
    tab.model = w.model;
    tab.revertNote = w.revertNote;
    return tab;
}

} // namespace

QList<ChatTab> AppStore::chats(const QUuid& workspaceId) const
{
    const std::optional<Workspace> w = workspace(workspaceId);
    if (!w)
        return {};
    // The main chat comes first, so a known workspace yields at least one entry.
    QList<ChatTab> list{mainChat(*w)};
    if (w->extraChats)
        list.append(*w->extraChats);
    return list;
}

// Searches archived workspaces too, and returns copies of both the tab and its workspace.
std::optional<AppStore::FoundChat> AppStore::chat(const QUuid& chatId) const
{
    for (const Workspace& w : m_workspaces) {
        if (w.id == chatId)
            return FoundChat{w, mainChat(w)};
        if (!w.extraChats)
            continue;
        for (const ChatTab& tab : *w.extraChats) {
            if (tab.id == chatId)
                return FoundChat{w, tab};
        }
    }
    return std::nullopt;
}

void AppStore::updateChat(const QUuid& chatId, const std::function<void(ChatTab&)>& change)
{
    const std::optional<FoundChat> found = chat(chatId);
    if (!found)
        return;
    ChatTab copy = found->chat;
    change(copy);
    const bool isMain = chatId == found->workspace.id;
    const bool updated = updateWorkspace(found->workspace.id, [&](Workspace& w) {
        // Only these four fields have a home on the workspace; a new title or id set on the main
        // chat is dropped, since mainChat derives both.
        if (isMain) {
            w.agent = copy.agent;
            w.sessionID = copy.sessionID;
            w.model = copy.model;
            w.revertNote = copy.revertNote;
            return;
        }
        // Dereferencing is sound here because chat() found this id inside extraChats.
        for (ChatTab& tab : *w.extraChats) {
            if (tab.id == chatId) {
                tab = copy;
                break;
            }
        }
    });
    if (updated)
        save();
}

std::optional<QUuid> AppStore::addChat(const QUuid& workspaceId, AgentKind agent)
{
    ChatTab tab;
    tab.agent = agent;
    const bool added = updateWorkspace(workspaceId, [&](Workspace& w) {
        QList<ChatTab> tabs = w.extraChats.value_or(QList<ChatTab>{});
        // The main chat counts as number one: with no extra tabs the new one is "Chat 2", with one
        // it is "Chat 3".
        tab.title = QStringLiteral("Chat ") + QString::number(tabs.size() + 2);
        tabs.append(tab);
        w.extraChats = std::move(tabs);
    });
    if (!added)
        return std::nullopt;
    save();
    return tab.id;
}

void AppStore::closeChat(const QUuid& chatId)
{
    const std::optional<FoundChat> found = chat(chatId);
    // The main chat can't be closed, as it is part of the workspace record itself.
    if (!found || chatId == found->workspace.id)
        return;
    stop(chatId);
    // The tab leaves the record before its file is deleted: persistTranscript skips ids that
    // chat() can't find, so late output doesn't recreate the file.
    updateWorkspace(found->workspace.id, [&](Workspace& w) {
        w.extraChats->removeIf([&](const ChatTab& tab) { return tab.id == chatId; });
    });
    setTranscript(chatId, std::nullopt);
    QFile::remove(transcriptPath(chatId));
    save();
}

void AppStore::setAgent(const QUuid& chatId, AgentKind agent)
{
    const std::optional<FoundChat> found = chat(chatId);
    // The agent is fixed once a session exists; clearTranscript resets the session and so allows a
    // change again.
    if (!found || found->chat.sessionID)
        return;
    updateChat(chatId, [&](ChatTab& tab) { tab.agent = agent; });
}

void AppStore::setModel(const QUuid& chatId, std::optional<QString> model)
{
    updateChat(chatId, [&](ChatTab& tab) { tab.model = model; });
}

QList<ChatItem> AppStore::transcript(const QUuid& chatId)
{
    const auto it = m_transcripts.constFind(chatId);
    if (it != m_transcripts.constEnd())
        return *it;
    // Loading is not a change that anyone needs to hear about: the caller is reading.
    QList<ChatItem> items = readTranscriptFile(chatId);
    // An empty result is cached as well, so a missing file isn't looked up on each read.
    m_transcripts.insert(chatId, items);
    return items;
}

void AppStore::clearTranscript(const QUuid& chatId)
{
    if (!chat(chatId))
        return;
    stop(chatId);
    setQueued(chatId, std::nullopt);
    // An empty list, not nullopt: persistTranscript needs a cache entry to overwrite the old file,
    // which would otherwise be loaded again on the next read.
    setTranscript(chatId, QList<ChatItem>{});
    persistTranscript(chatId);
    updateChat(chatId, [](ChatTab& tab) {
        tab.sessionID.reset();
        tab.revertNote.reset();
    });
}

void AppStore::removeQueued(const QUuid& chatId, const QUuid& messageId)
{
    const auto it = m_queued.constFind(chatId);
    if (it == m_queued.constEnd())
        return;
    QList<QueuedMessage> messages = *it;
    messages.removeIf([&](const QueuedMessage& m) { return m.id == messageId; });
    setQueued(chatId, std::move(messages));
}

// ---- Transcript mutators ------------------------------------------------------------

void AppStore::setTranscript(const QUuid& chatId, std::optional<QList<ChatItem>> items)
{
    const auto it = m_transcripts.constFind(chatId);
    const bool present = it != m_transcripts.constEnd();
    // Passing nullopt only forgets the cached list; the next read goes back to the file, so
    // callers that delete a chat remove the file too.
    if (!items) {
        if (!present)
            return;
        m_transcripts.remove(chatId);
    } else {
        if (present && *it == *items)
            return;
        m_transcripts.insert(chatId, std::move(*items));
    }
    // A reset concerns the whole list, hence -1 in place of an item index.
    emit transcriptChanged(chatId, TranscriptChange::reset, -1);
}

int AppStore::transcriptAppend(const QUuid& chatId, ChatItem item)
{
    // Loads the saved items first; otherwise operator[] would create an empty list and the new
    // item would hide the history on disk.
    transcript(chatId);
    QList<ChatItem>& items = m_transcripts[chatId];
    items.append(std::move(item));
    const int index = int(items.size() - 1);
    emit transcriptChanged(chatId, TranscriptChange::appended, index);
    return index;
}

bool AppStore::transcriptReplace(const QUuid& chatId, int index, ChatItem item)
{
    transcript(chatId);
    QList<ChatItem>& items = m_transcripts[chatId];
    // False means the index is out of range; an identical item counts as success but emits
    // nothing.
    if (index < 0 || index >= items.size())
        return false;
    if (items.at(index) == item)
        return true;
    items[index] = std::move(item);
    emit transcriptChanged(chatId, TranscriptChange::updated, index);
    return true;
}
