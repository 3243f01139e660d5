/*
 * Turns the store's repositories and workspaces into an ordered list of sections holding ids, so
 * that later changes to a workspace's other details leave the model equal. The same status rule
 * that sorts workspaces into groups also picks the marked entry in the status menu.
 */
#include "features/window/SidebarModel.h"

#include "core/appstore/AppStore.h"
#include "shared/models/RawEnum.h"
#include "shared/theme/Icons.h"

using namespace Qt::StringLiterals;

SidebarModel SidebarModel::build(const AppStore& store, bool groupByStatus)
{
    SidebarModel model;
    model.groupByStatus = groupByStatus;
    if (groupByStatus) {
        const QList<Workspace> ordered = store.orderedWorkspaces();
        // The enum's case order sets the order of the groups, and each pass keeps the store's
        // order within its group. With two workspaces in backlog and one done, the passes between
        // them find nothing and add no section.
        for (WorkspaceStatus status : allCases<WorkspaceStatus>()) {
            Section section;
            section.kind = Section::Kind::status;
            section.status = status;
            for (const Workspace& w : ordered) {
                if (effectiveStatus(w, store.isRunning(w.id)) == status)
                    section.workspaces.append(w.id);
            }
            if (!section.workspaces.isEmpty())
                model.sections.append(section);
        }
    } else {
        for (const Repo& repo : store.repos()) {
            Section section;
            section.kind = Section::Kind::repo;
            section.repoID = repo.id;
            // The name and branch are copied in so that a change to either makes the models differ
            // and the header is rebuilt.
            section.repoName = repo.name;
            section.defaultBranch = repo.defaultBranch;
            for (const Workspace& w : store.activeWorkspaces(repo))
                section.workspaces.append(w.id);
            model.sections.append(section);
        }
    }
    // Added even though it holds no ids, which keeps its place between the active and archived
    // rows.
    Section cloud;
    cloud.kind = Section::Kind::cloud;
    model.sections.append(cloud);
    Section archived;
    archived.kind = Section::Kind::archived;
    for (const Workspace& w : store.archivedWorkspaces())
        archived.workspaces.append(w.id);
    if (!archived.workspaces.isEmpty())
        model.sections.append(archived);
    return model;
}

QList<QUuid> SidebarModel::selectableRows() const
{
    QList<QUuid> rows;
    for (const Section& section : sections) {
        // The archived section carries ids too, so without this test the arrow keys would reach
        // rows that cannot be selected.
        if (section.kind == Section::Kind::status || section.kind == Section::Kind::repo)
            rows += section.workspaces;
    }
    return rows;
}

WorkspaceStatus SidebarModel::effectiveStatus(const Workspace& workspace, bool running)
{
    // The order of these tests is the priority: a chosen backlog wins over a pull request, and a
    // pull request over a running turn.
    if (workspace.status)
        return *workspace.status;
    if (workspace.prURL)
        return WorkspaceStatus::inReview;
    // A session alone is enough, so a workspace stays in progress after its turn ends.
    if (workspace.sessionID || running)
        return WorkspaceStatus::inProgress;
    return WorkspaceStatus::backlog;
}

QString SidebarModel::statusTitle(WorkspaceStatus status)
{
    switch (status) {
    case WorkspaceStatus::backlog: return u"Backlog"_s;
    case WorkspaceStatus::inProgress: return u"In progress"_s;
    case WorkspaceStatus::inReview: return u"In review"_s;
    case WorkspaceStatus::done: return u"Done"_s;
    }
    // Reached only by a value outside the enum; without a default case, compilers can warn when a
    // new status lacks a title.
    return {};
}

QString SidebarModel::statusSymbol(WorkspaceStatus status)
{
    switch (status) {
    case WorkspaceStatus::backlog: return "circle.dashed"_sf;
    case WorkspaceStatus::inProgress: return "circle.lefthalf.filled"_sf;
    case WorkspaceStatus::inReview: return "eye.circle"_sf;
    case WorkspaceStatus::done: return "checkmark.circle.fill"_sf;
    }
    return {};
}
