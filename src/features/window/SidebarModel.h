#pragma once

#include "shared/models/Repo.h"
#include "shared/models/Workspace.h"
#include "shared/models/WorkspaceStatus.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class AppStore;

// What the sidebar lists, worked out from the store without drawing anything: either one
// group per board status that has workspaces, or one section per repository (also an
// empty one); then the slot of the cloud projects; then the archived workspaces when there
// are any. Two models compare equal exactly when the sidebar's structure is the same, so
// the sidebar rebuilds its sections only when the comparison fails.
struct SidebarModel {
    struct Section {
        enum class Kind { status, repo, cloud, archived };
        Kind kind = Kind::repo;
        std::optional<WorkspaceStatus> status{}; // status groups
        // Repository sections: what their header and "New workspace" row show.
        QUuid repoID{};
        QString repoName{};
        QString defaultBranch{};
        // The rows in order: active workspaces, or archived ones for the archived section.
        QList<QUuid> workspaces{};

        bool operator==(const Section&) const = default;
    };

    QList<Section> sections;
    bool groupByStatus = false;

    bool operator==(const SidebarModel&) const = default;

    static SidebarModel build(const AppStore& store, bool groupByStatus);

    // The active workspaces in the order the sidebar shows them, for moving the selection.
    QList<QUuid> selectableRows() const;

    // The status a workspace is listed under: the one the user chose; else in review with
    // a pull request; else in progress with an agent session or a running turn; else backlog.
    static WorkspaceStatus effectiveStatus(const Workspace& workspace, bool running);

    static QString statusTitle(WorkspaceStatus status);
    static QString statusSymbol(WorkspaceStatus status);
};
