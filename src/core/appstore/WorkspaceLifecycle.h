#pragma once

#include "core/shell/ShellResult.h"
#include "shared/models/AgentKind.h"
#include "shared/models/Repo.h"
#include "shared/models/Workspace.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class AppStore;
namespace GitHub {
struct ListItem;
}

// A workspace from its worktree's creation to its deletion: made from a branch, a pull
// request or an issue, archived (its changes committed, its worktree removed), restored,
// and finally forgotten. Failures go to the store's lastError(); nothing here throws.
// Owned by the store.
class WorkspaceLifecycle {
public:
    explicit WorkspaceLifecycle(AppStore& store);

    // The folder under which workspace folders are made: the "workspacesRoot" setting
    // when not empty, else ~/Quillmere/workspaces.
    static QString workspacesRoot();

    // A worktree on a new branch "quillmere/<name>" from `base` (else the default branch),
    // listed and selected as soon as it exists; returns after its setup script has run.
    // Answers the new workspace's id, none when it could not be made.
    QCoro::Task<std::optional<QUuid>> newWorkspace(Repo repo, AgentKind agent, std::optional<QString> base,
                                                   std::optional<QString> name);
    // A worktree on a pull request's head branch (a fork's as "quillmere/pr-<n>").
    QCoro::Task<void> newWorkspaceFromPR(GitHub::ListItem pr, Repo repo, AgentKind agent);
    // A workspace named after an issue, with a first message drafted to resolve it.
    QCoro::Task<void> newWorkspaceFromIssue(GitHub::ListItem issue, Repo repo, AgentKind agent);

    // Stops the workspace, runs the archive script, commits what is uncommitted and
    // removes the worktree; the branch, record and chats stay.
    QCoro::Task<void> archive(QUuid workspaceId);
    // Checks the workspace's branch out again in its folder.
    QCoro::Task<void> restore(QUuid workspaceId);
    // Forgets the workspace and deletes its transcript files; git is not touched.
    void deleteArchived(const QUuid& workspaceId);

    // Interrupts the workspace's running setup and archive scripts, and terminates them
    // three seconds later if anything of theirs still runs.
    void stopScripts(const QUuid& workspaceId);
    // The same for every workspace; returns at once.
    void stopAllScripts();

private:
    // Runs a setup or archive script in the workspace, known to stopScripts() while it runs.
    QCoro::Task<ShellResult> runScript(QString script, Workspace workspace, Repo repo);
    // Whether the main chat hears which ignored files were copied into the new worktree.
    enum class CopyNotice { shown, quiet };
    // The one way a new worktree's record enters the store, whatever it was made from:
    // given its port, listed, saved and selected in one stretch, then .context/ excluded,
    // the ignored files copied and the setup script run.
    QCoro::Task<void> registerWorkspace(Workspace workspace, Repo repo, CopyNotice notice);
    QCoro::Task<void> runSetupScript(Repo repo, Workspace workspace);
    qint64 freePort() const;

    AppStore& m_store;
    // The process groups of each workspace's running setup and archive scripts.
    QHash<QUuid, QList<qint64>> m_scripts;
};
