// Archiving, restoring and deleting workspaces.

#include "core/appstore/AppStore.h"

#include "core/agents/WorkspaceEnv.h"
#include "core/git/Git.h"
#include "core/shell/Shell.h"
#include "core/shell/StreamingProcess.h"
#include "core/terminal/TerminalPool.h"
#include "shared/models/Text.h"

#include <QFile>
#include <QFileInfo>

// Moves a workspace between its active and archived states, and drops its record for good.
// Archiving ends what runs in the folder, commits leftover changes, removes the git worktree and
// only then flags the record. Restoring checks the recorded branch out again at the same path and
// clears the flag. A git failure on either path goes to setLastError and returns before the flag
// changes. Deleting touches no git data, only the record and its transcripts.
QCoro::Task<void> AppStore::archive(QUuid workspaceId)
{
    const std::optional<Workspace> found = workspace(workspaceId);
    if (!found)
        co_return;
    const std::optional<Repo> repo = this->repo(found->repoID);
    if (!repo)
        co_return;
    // Values copied out of the store stay usable across the waits below, even if its lists change
    // meanwhile.
    const Workspace w = *found;

    stop(w.id);
    if (const std::shared_ptr<StreamingProcess> run = runProcess(w.id))
        stopProcess(run);
    TerminalPool::shared().close(w.id);

    // The script runs inside the worktree before the status check, so files it leaves behind are
    // part of what gets committed.
    if (!Text::trimWhitespace(repo->archiveScript).isEmpty()) {
        Shell::Environment env = co_await WorkspaceEnv::variables(w, *repo);
        co_await Shell::zsh(repo->archiveScript, w.path, std::move(env));
    }

    // A worktree whose folder is already gone has nothing left to save.
    if (QFileInfo::exists(w.path)) {
        // When git cannot even say what changed (a broken index, say), the folder must
        // not be force-removed as if it were clean.
        QStringList statusArgs{QStringLiteral("status"), QStringLiteral("--porcelain")};
        const ShellResult status = co_await Git::git(std::move(statusArgs), w.path);
        std::optional<QString> failure;
        if (status.status != 0) {
            failure = Git::failureMessage(status.stderr, QStringLiteral("git status"));
        } else if (!Text::trimWhitespace(status.stdout).isEmpty()) {
            try {
                co_await Git::commitAll(w.path, QStringLiteral("WIP: ") + w.name
                                                    + QStringLiteral(" (saved by Quillmere when archiving)"));
            } catch (const GitError& e) {
                failure = e.message();
            }
        }
        if (failure) {
            setLastError(QStringLiteral("Couldn't save uncommitted changes, so the workspace wasn't archived: ")
                         + *failure);
            co_return;
        }
    }

    std::optional<QString> removeFailure;
    try {
        // Reached only when the folder is already gone or its changes are committed.
        co_await Git::removeWorktree(repo->path, w.path);
    } catch (const GitError& e) {
        removeFailure = e.message();
    }
    if (removeFailure) {
        setLastError(QStringLiteral("Couldn't remove the worktree: ") + *removeFailure);
        co_return;
    }

    if (!updateWorkspace(w.id, [](Workspace& record) { record.archived = true; }))
        co_return;
    if (m_selection == w.id) {
        // Falls back to the first active workspace of the same repository, or to no selection.
        const QList<Workspace> active = activeWorkspaces(*repo);
        setSelection(active.isEmpty() ? std::nullopt : std::optional<QUuid>(active.first().id));
    }
    save();
}

QCoro::Task<void> AppStore::restore(QUuid workspaceId)
{
    const std::optional<Workspace> w = workspace(workspaceId);
    if (!w)
        co_return;
    const std::optional<Repo> repo = this->repo(w->repoID);
    if (!repo)
        co_return;

    std::optional<QString> failure;
    try {
        // A rejected branch name throws, which fills failure and keeps git from running at all.
        Git::checkRef(w->branch, QStringLiteral("branch"));
    } catch (const GitError& e) {
        failure = e.message();
    }
    if (!failure) {
        // After --end-of-options git takes path and branch as plain arguments, even with a leading
        // dash. Work saved on archiving comes back as the "WIP: " commit, not as uncommitted
        // changes.
        QStringList add{QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("--quiet"),
                        QStringLiteral("--end-of-options"), w->path, w->branch};
        const ShellResult result = co_await Git::git(std::move(add), repo->path);
        if (result.status != 0)
            failure = result.stderr;
    }
    if (failure) {
        setLastError(QStringLiteral("Couldn't restore: ") + *failure);
        co_return;
    }

    updateWorkspace(workspaceId, [](Workspace& record) { record.archived = false; });
    select(workspaceId);
    save();
}

void AppStore::deleteArchived(const QUuid& workspaceId)
{
    // The extra tabs' ids are stored only on the record, so their transcripts go before it does.
    if (const std::optional<Workspace> w = workspace(workspaceId); w && w->extraChats) {
        for (const ChatTab& tab : *w->extraChats) {
            setTranscript(tab.id, std::nullopt);
            QFile::remove(transcriptPath(tab.id));
        }
    }
    QList<Workspace> workspaces = m_workspaces;
    workspaces.removeIf([&](const Workspace& w) { return w.id == workspaceId; });
    setWorkspaces(std::move(workspaces));
    setTranscript(workspaceId, std::nullopt);
    QFile::remove(transcriptPath(workspaceId));
    save();
}
