#pragma once

#include "core/shell/ProcessEnd.h"
#include "shared/models/Repo.h"
#include "shared/models/Workspace.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <sys/types.h>

class AppStore;
class StreamingProcess;

// The project's own run command (a development server, say) beside the agent: one per
// workspace, its output cleaned of terminal control sequences into the store's run log,
// and the first local server address it prints into the store's run URLs. Owned by the
// store.
class RunScripts {
public:
    explicit RunScripts(AppStore& store);

    // Runs `command` (replacing a running script) or, without one, the repository's run
    // script (unless one already runs) in the workspace, logging its output.
    void start(const QUuid& workspaceId, std::optional<QString> command = std::nullopt);
    // Interrupts the workspace's run script, if one runs; its entry goes when it exits.
    void stop(const QUuid& workspaceId);
    // Interrupts every run script; returns at once.
    void stopAll();

private:
    QCoro::Task<void> launch(QUuid workspaceId, QString command, Workspace workspace, Repo repo, quint64 ticket);
    void line(const QUuid& workspaceId, const QString& text);
    void exited(const QUuid& workspaceId, const std::weak_ptr<StreamingProcess>& process, const ProcessEnd& end);

    AppStore& m_store;
    // Run scripts between start() and their registration (while their environment is
    // read), by the ticket of the latest start: a later start supersedes an earlier one.
    QHash<QUuid, quint64> m_launches;
    quint64 m_tickets = 0;
    // Each workspace's latest run, by the mark in its environment and its process group:
    // what the script started in a session of its own is reached by the mark.
    struct Marked {
        QByteArray mark;
        pid_t group = 0;
    };
    QHash<QUuid, Marked> m_marks;
    void stopMarked(const QUuid& workspaceId);
};
