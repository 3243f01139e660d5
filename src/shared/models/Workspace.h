#pragma once

#include "shared/models/AgentKind.h"
#include "shared/models/ChatTab.h"
#include "shared/models/TimeStamp.h"
#include "shared/models/WorkspaceStatus.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One git worktree of a repository on a branch of its own, with its main chat. The main
// chat's id, agent, session, model and revert note are the workspace's own fields.
struct Workspace {
    // Also the main chat's id, which names its transcript.
    QUuid id = QUuid::createUuid();
    QUuid repoID{};
    QString name{};
    QString branch{};
    // Changes and pull requests are measured against it.
    QString baseBranch{};
    // Absolute path of the worktree folder.
    QString path{};
    AgentKind agent = AgentKind::claude;
    std::optional<QString> sessionID{};
    // Seconds since 2001-01-01 UTC.
    double createdAt = TimeStamp::now();
    bool archived = false;
    std::optional<QString> prURL{};
    // First port of the workspace's block of ten.
    std::optional<qint64> port{};
    std::optional<QString> model{};
    std::optional<QString> revertNote{};
    std::optional<bool> pinned{};
    std::optional<QList<ChatTab>> extraChats{};
    std::optional<WorkspaceStatus> status{};

    QJsonObject toJson() const;
    static std::optional<Workspace> fromJson(const QJsonValue& value);

    bool operator==(const Workspace&) const = default;
};

size_t qHash(const Workspace& workspace, size_t seed = 0) noexcept;
