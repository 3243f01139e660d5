#pragma once

#include "core/shell/ProcessEnd.h"
#include "shared/models/ChatItem.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>

class AppStore;
class StreamingProcess;
struct AgentEvent;

// The agent turns of the store's chats: a message sent (or queued while the chat's turn
// runs), the checkpoint made before it, the agent process from its start to its exit with
// its events turned into transcript items, stopping, and reverting a workspace to the
// checkpoint of one of the user's messages. Owned by the store; GUI thread only.
class Turns {
public:
    explicit Turns(AppStore& store);
    ~Turns();
    Turns(const Turns&) = delete;
    Turns& operator=(const Turns&) = delete;

    // Sends a message to a chat's agent: queued while a turn of that chat is under way or
    // its workspace is being reverted, else added as the user's item with a checkpoint, and
    // the agent started. Blank text, an unknown chat or a workspace without its repository
    // drop the message silently.
    void send(QString text, QUuid chatId, bool plan = false);

    // Interrupts the turn of a chat, or of every chat of a workspace, and drops their
    // waiting messages.
    void stop(const QUuid& id);
    // Interrupts every agent; returns at once.
    void stopAll();

    // Puts the workspace's files back to the checkpoint of a user's message, cuts the
    // transcript before that message and leaves a note for the agent's next turn. Does
    // nothing while any chat of the workspace runs or another revert of it is under way; a
    // git failure goes to lastError(). Messages sent meanwhile wait in their chats' queues
    // and the first of each is sent when it ends.
    QCoro::Task<void> revert(QUuid chatId, QUuid itemId);
    // Whether a revert of the workspace is under way.
    bool isReverting(const QUuid& workspaceId) const { return m_reverting.contains(workspaceId); }

    // The agent process of a chat's running turn. A turn records its own; a test may stand
    // any child in. Null removes the entry.
    std::shared_ptr<StreamingProcess> process(const QUuid& chatId) const { return m_processes.value(chatId); }
    void setProcess(const QUuid& chatId, std::shared_ptr<StreamingProcess> process);

    // A turn that an earlier run of the application left under way (it quit or died before
    // the agent's exit came) is over: unless the agent reported its end or an error, the
    // transcript gets the "Stopped." item a stopped turn ends with. True when it was added.
    static bool closeUnfinishedTurn(QList<ChatItem>& items);

    // Chats that stop() was asked to end while their turn was under way. The turn clears
    // the mark when it ends; a turn that ends while marked counts as stopped.
    const QSet<QUuid>& stopRequested() const { return m_stopRequested; }

private:
    struct Turn;
    QCoro::Task<void> checkpointAndStart(QString text, QUuid chatId, QUuid itemId, QString path, bool plan);
    QCoro::Task<void> startTurn(QString text, QUuid chatId, bool plan);
    // Takes the chat out of the running set; true when a stop was asked for meanwhile.
    bool leaveRunning(const QUuid& chatId);
    // Ends a revert of the workspace and sends what its chats queued meanwhile.
    void endRevert(const QUuid& workspaceId);
    void turnEvent(Turn& turn, const AgentEvent& event);
    void turnExit(Turn& turn, const ProcessEnd& end, const QString& stderrTail);

    AppStore& m_store;
    QHash<QUuid, std::shared_ptr<StreamingProcess>> m_processes;
    QSet<QUuid> m_stopRequested;
    // Workspaces whose files are being reset: a checkpoint or an agent started in the tree
    // meanwhile would be cut away with the transcript.
    QSet<QUuid> m_reverting;
};
