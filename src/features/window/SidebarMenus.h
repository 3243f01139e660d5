#pragma once

#include "shared/models/Repo.h"
#include "shared/models/Workspace.h"

#include <functional>

class AppStore;
class QMenu;
class QWidget;

// The sidebar's menus, built afresh each time one opens, so they show the store as it
// is then. Every entry acts at once, without asking: "Remove from Quillmere", "Archive"
// and "Delete" included. None has a shortcut.
class SidebarMenus {
public:
    struct Actions {
        std::function<void(const Repo&)> onNewWorkspace;
        std::function<void(const Repo&)> onEditRepo;
    };

    SidebarMenus(AppStore& store, Actions actions);

    // Pin, Status (the effective one checked; "Automatic" never), grouping, Files,
    // Terminal, Copy Path, Archive.
    QMenu* workspaceMenu(const Workspace& workspace, QWidget* parent) const;
    // New Workspace…, Repository Settings…, grouping, Files, Remove from Quillmere.
    QMenu* repoMenu(const Repo& repo, QWidget* parent) const;
    // Restore, Delete.
    QMenu* archivedMenu(const Workspace& workspace, QWidget* parent) const;

    static bool groupByStatus();
    static void setGroupByStatus(bool on);

private:
    AppStore& m_store;
    Actions m_actions;
};
