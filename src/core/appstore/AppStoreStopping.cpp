// Ending running turns and run scripts.

#include "core/appstore/AppStore.h"

#include "core/shell/StreamingProcess.h"

void AppStore::stop(const QUuid& id)
{
    QList<QUuid> ids{id};
    if (const std::optional<Workspace> w = workspace(id); w && w->extraChats) {
        for (const ChatTab& tab : *w->extraChats)
            ids.append(tab.id);
    }
    for (const QUuid& chatId : ids) {
        setQueued(chatId, std::nullopt);
        // The turn may still be making its checkpoint and have no process yet.
        if (m_running.contains(chatId))
            m_stopRequested.insert(chatId);
        stopProcess(m_processes.value(chatId));
    }
}

void AppStore::stopAll()
{
    for (const auto& process : std::as_const(m_processes))
        stopProcess(process);
    for (const auto& process : std::as_const(m_runProcesses))
        stopProcess(process);
}

void AppStore::stopProcess(const std::shared_ptr<StreamingProcess>& process)
{
    // Interrupts now and terminates three seconds later if it still runs; nothing once
    // it has exited.
    if (process)
        process->stop();
}
