#pragma once

#include "core/agents/AgentStatus.h"
#include "core/appstore/DeepLink.h"
#include "shared/models/AgentKind.h"
#include "shared/models/ChatItem.h"
#include "shared/models/ChatTab.h"
#include "shared/models/DiffComment.h"
#include "shared/models/QueuedMessage.h"
#include "shared/models/Repo.h"
#include "shared/models/Workspace.h"
#include "shared/models/WorkspaceStatus.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

struct AgentEvent;
class StreamingProcess;
struct FileChange;
namespace GitHub {
struct ListItem;
}

// The application's one state: repositories, workspaces, chats and their transcripts,
// running agents and run scripts, and the small per-workspace marks the views share.
// GUI thread only.
//
// Observing: every field has a getter and one change signal. Per-chat and per-workspace
// maps signal the key that changed, so that a view redraws one row instead of everything.
// Assigning a value equal to the current one emits nothing, except for `diffStats` and
// `runProcesses`, which always notify. Mutators (protected) only change memory and
// signal; the operations give them meaning and write the files.
//
// The implementation is split by concern: AppStore.cpp (fields, look-ups, order, marks),
// AppStorePersistence.cpp (state.json and transcript files), AppStoreChats.cpp (chat
// tabs and transcripts), AppStoreStopping.cpp (stop and stopAll), AppStoreStatuses.cpp
// (the agents' sign-in states). Later operations go in
// source files of their own.
class AppStore : public QObject {
    Q_OBJECT
public:
    // How a transcript changed: one item appended at `index`, the item at `index`
    // replaced, or anything else (loaded, cleared, cut, removed) with index -1.
    enum class TranscriptChange { appended, updated, reset };
    Q_ENUM(TranscriptChange)

    // The totals of a workspace's changed lines.
    struct LineTotals {
        qint64 additions = 0;
        qint64 deletions = 0;
        bool operator==(const LineTotals&) const = default;
    };

    // A chat together with the workspace it belongs to.
    struct FoundChat {
        Workspace workspace;
        ChatTab chat;
    };

    // Loads state.json and restores the last selection. Destroying the store neither
    // kills nor waits for running children: at quit, stopAll() and leave.
    explicit AppStore(QObject* parent = nullptr);
    ~AppStore() override;

    // ---- Fields -------------------------------------------------------------------

    // The repositories, in the order they were added.
    const QList<Repo>& repos() const { return m_repos; }
    // Every workspace of every repository, archived ones too, in the order they were added.
    const QList<Workspace>& workspaces() const { return m_workspaces; }

    // The workspace shown in the main window.
    std::optional<QUuid> selection() const { return m_selection; }
    // Only the cloud views set this directly (to none); everything else uses select().
    void setSelection(std::optional<QUuid> id);

    // The cloud project shown in the main window.
    std::optional<QString> cloudSelection() const { return m_cloudSelection; }
    void setCloudSelection(std::optional<QString> projectId);

    // The transcripts loaded so far, by chat id. Use transcript() to read one chat.
    const QHash<QUuid, QList<ChatItem>>& transcripts() const { return m_transcripts; }

    // Chats whose agent turn is under way.
    const QSet<QUuid>& running() const { return m_running; }

    // Workspaces whose agent finished a turn while the user was not looking.
    const QSet<QUuid>& unread() const { return m_unread; }

    // Each agent's install and sign-in state; an agent has no entry until its first probe.
    const QMap<AgentKind, AgentStatus>& statuses() const { return m_statuses; }
    std::optional<AgentStatus> agentStatus(AgentKind agent) const;

    // Grows whenever a workspace's files may have changed; absent counts as 0.
    const QHash<QUuid, qint64>& changesVersion() const { return m_changesVersion; }
    qint64 changesVersion(const QUuid& workspaceId) const { return m_changesVersion.value(workspaceId); }

    // Written by the changes view after each reload; every write notifies.
    const QHash<QUuid, LineTotals>& diffStats() const { return m_diffStats; }
    std::optional<LineTotals> diffStat(const QUuid& workspaceId) const;
    void setDiffStat(const QUuid& workspaceId, LineTotals totals);

    // The run script's log of each workspace; absent reads as empty.
    const QHash<QUuid, QString>& runLogs() const { return m_runLogs; }
    QString runLog(const QUuid& workspaceId) const { return m_runLogs.value(workspaceId); }

    // The local server address found in each workspace's run log.
    const QHash<QUuid, QUrl>& runURLs() const { return m_runURLs; }
    std::optional<QUrl> runURL(const QUuid& workspaceId) const;

    // The run-script process of each workspace while it runs.
    const QHash<QUuid, std::shared_ptr<StreamingProcess>>& runProcesses() const { return m_runProcesses; }
    std::shared_ptr<StreamingProcess> runProcess(const QUuid& workspaceId) const
    {
        return m_runProcesses.value(workspaceId);
    }

    // The one user-visible error sentence; the main window's alert sets it back to none.
    std::optional<QString> lastError() const { return m_lastError; }
    void setLastError(std::optional<QString> message);

    // Messages waiting for each chat's running turn, oldest first.
    const QHash<QUuid, QList<QueuedMessage>>& queued() const { return m_queued; }
    QList<QueuedMessage> queued(const QUuid& chatId) const { return m_queued.value(chatId); }

    // Review comments on diff lines, not yet sent, per workspace; written by the changes view.
    const QHash<QUuid, QList<DiffComment>>& diffComments() const { return m_diffComments; }
    QList<DiffComment> diffComments(const QUuid& workspaceId) const { return m_diffComments.value(workspaceId); }
    void setDiffComments(const QUuid& workspaceId, QList<DiffComment> comments);

    // Text a chat's composer starts with the next time it is shown; the chat view
    // removes it (none) when it takes it.
    const QHash<QUuid, QString>& pendingDrafts() const { return m_pendingDrafts; }
    std::optional<QString> pendingDraft(const QUuid& chatId) const;
    void setPendingDraft(const QUuid& chatId, std::optional<QString> text);

    // ---- Look-ups and order -------------------------------------------------------

    std::optional<Repo> repo(const QUuid& id) const;
    std::optional<Workspace> workspace(std::optional<QUuid> id) const;
    // Not archived, pinned first, then newest first; ties keep their stored order.
    QList<Workspace> activeWorkspaces(const Repo& repo) const;
    // activeWorkspaces() of each repository, in the order of repos().
    QList<Workspace> orderedWorkspaces() const;
    // Archived workspaces of every repository, newest first.
    QList<Workspace> archivedWorkspaces() const;

    // ---- Selection and marks ------------------------------------------------------

    // Selects a workspace (or none). For an id it also clears the cloud selection, the
    // unread mark and remembers the id as "lastSelection"; the badge follows either way.
    void select(std::optional<QUuid> id);
    // The launcher badge shows the number of unread workspaces, or nothing.
    void updateDockBadge();
    void bumpChanges(const QUuid& workspaceId);
    void setStatus(const QUuid& workspaceId, std::optional<WorkspaceStatus> status);
    void setPR(const QUuid& workspaceId, const QString& url);
    void togglePin(const QUuid& workspaceId);
    // A file counts as viewed while its line counts are those it had when it was marked.
    bool isViewed(const QUuid& workspaceId, const FileChange& file) const;
    void setViewed(const QUuid& workspaceId, const FileChange& file, bool viewed);

    // Probes claude, then codex, storing each result as soon as it arrives. Never fails;
    // the task may be dropped.
    QCoro::Task<> refreshStatuses();

    // ---- Persistence --------------------------------------------------------------

    // "Quillmere" in the user's data folder; the first call creates it with "transcripts".
    static QString supportDir();
    // Writes repos() and workspaces() to state.json, atomically; a failure is ignored.
    void save();

    // ---- Chats --------------------------------------------------------------------

    // The main chat (id = the workspace's id, title "Chat") then the extra chats.
    QList<ChatTab> chats(const QUuid& workspaceId) const;
    std::optional<FoundChat> chat(const QUuid& chatId) const;
    // A new extra chat "Chat N"; none when no workspace has the id.
    std::optional<QUuid> addChat(const QUuid& workspaceId, AgentKind agent);
    // Stops and removes an extra chat with its transcript file; the main chat stays.
    void closeChat(const QUuid& chatId);
    // Only while the chat has no agent session.
    void setAgent(const QUuid& chatId, AgentKind agent);
    void setModel(const QUuid& chatId, std::optional<QString> model);
    // The chat's items, loaded from its file the first time (silently: no signal).
    QList<ChatItem> transcript(const QUuid& chatId);
    // Stops the chat and starts its conversation afresh.
    void clearTranscript(const QUuid& chatId);
    void removeQueued(const QUuid& chatId, const QUuid& messageId);

    // ---- Stopping -----------------------------------------------------------------

    // Interrupts the turn of a chat, or of every chat of a workspace, and drops their
    // waiting messages.
    void stop(const QUuid& id);
    // Interrupts every agent and run script; returns at once.
    void stopAll();

    // ---- Links --------------------------------------------------------------------

    // Acts on a link of the application's own scheme, given as the raw text the desktop
    // handed over: "open" selects a workspace by name, "new" creates one in a task of its
    // own and returns at once. Other links are ignored.
    void handle(const QString& url);

    // ---- Repositories, workspaces and run scripts ---------------------------------
    // (AppStoreRepos.cpp, AppStoreWorkspaces.cpp, AppStoreArchive.cpp, AppStoreRuns.cpp)
    // Failures go to lastError(); none of these throws.

    // Registers the repository holding `folder` and creates its first workspace; a folder
    // of a registered repository selects that repository's first active workspace.
    QCoro::Task<void> addRepository(QString folder);
    // Clones into ~/Quillmere/repos/<name> (or takes what is there) and adds it.
    QCoro::Task<void> cloneRepository(QString address);
    // Replaces the registered repository with the same id; nothing when there is none.
    void updateRepo(const Repo& repo);
    // Stops and forgets the repository's workspaces and the repository; nothing on disk changes.
    void removeRepository(const Repo& repo);

    // The folder under which workspace folders are made: the "workspacesRoot" setting
    // when not empty, else ~/Quillmere/workspaces.
    static QString workspacesRoot();
    // A worktree on a new branch "quillmere/<name>" from `base` (else the default branch),
    // listed and selected as soon as it exists; returns after its setup script has run.
    // Answers the new workspace's id, none when it could not be made.
    QCoro::Task<std::optional<QUuid>> newWorkspace(Repo repo, AgentKind agent,
                                                   std::optional<QString> base = std::nullopt,
                                                   std::optional<QString> name = std::nullopt);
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

    // Runs `command` (replacing a running script) or, without one, the repository's run
    // script (unless one already runs) in the workspace, logging its output.
    void startRun(const QUuid& workspaceId, std::optional<QString> command = std::nullopt);

    // ---- Turns and revert -----------------------------------------------------------

    // Sends a message to a chat's agent: queued while a turn of that chat is under way,
    // else added as the user's item with a checkpoint, and the agent started. Blank text,
    // an unknown chat or a workspace without its repository drop the message silently.
    void send(QString text, QUuid chatId, bool plan = false);
    // For a chat id: its turn is under way. For a workspace id: a turn of any of its chats.
    bool isRunning(const QUuid& id) const;
    // Puts the workspace's files back to the checkpoint of a user's message, cuts the
    // transcript before that message and leaves a note for the agent's next turn. Does
    // nothing while any chat of the workspace runs; a git failure goes to lastError().
    QCoro::Task<void> revert(QUuid chatId, QUuid itemId);

signals:
    void reposChanged();
    // Any change of the list, in place or whole.
    void workspacesChanged();
    // One workspace changed in place (also through its chats); workspacesChanged follows.
    void workspaceChanged(const QUuid& workspaceId);
    void selectionChanged();
    void cloudSelectionChanged();
    void transcriptChanged(const QUuid& chatId, AppStore::TranscriptChange what, int index);
    void runningChanged(const QUuid& chatId);
    void unreadChanged(const QUuid& workspaceId);
    void statusesChanged(AgentKind agent);
    void changesVersionChanged(const QUuid& workspaceId);
    void diffStatsChanged(const QUuid& workspaceId);
    void runLogsChanged(const QUuid& workspaceId);
    void runURLsChanged(const QUuid& workspaceId);
    void runProcessesChanged(const QUuid& workspaceId);
    void lastErrorChanged();
    void queuedChanged(const QUuid& chatId);
    void diffCommentsChanged(const QUuid& workspaceId);
    // A file's viewed mark in that workspace was set or removed.
    void viewedChanged(const QUuid& workspaceId);
    void pendingDraftsChanged(const QUuid& chatId);

protected:
    // ---- Mutators: memory and signals only; callers save --------------------------

    void setRepos(QList<Repo> repos);
    void setWorkspaces(QList<Workspace> workspaces);
    // Applies `change` to the first workspace with that id; false when there is none.
    bool updateWorkspace(const QUuid& workspaceId, const std::function<void(Workspace&)>& change);

    // Sets a chat's whole transcript (signals a reset unless equal); none removes the entry.
    void setTranscript(const QUuid& chatId, std::optional<QList<ChatItem>> items);
    // Appends to the chat's transcript (loading it first); returns the new item's index.
    int transcriptAppend(const QUuid& chatId, ChatItem item);
    // Replaces the item at `index` when it differs; false for an index out of range.
    bool transcriptReplace(const QUuid& chatId, int index, ChatItem item);
    // Writes the chat's transcript file from memory. Skipped for a transcript never loaded
    // nor changed, and for a chat that no longer exists (a closed tab's late output).
    void persistTranscript(const QUuid& chatId);
    QString transcriptPath(const QUuid& chatId) const;

    void setRunning(const QUuid& chatId, bool running);
    void setUnread(const QUuid& workspaceId, bool unread);
    void setAgentStatus(AgentKind agent, AgentStatus status);
    void setRunLog(const QUuid& workspaceId, QString log);
    void setRunURL(const QUuid& workspaceId, std::optional<QUrl> url);
    // Null removes the entry. Always notifies.
    void setRunProcess(const QUuid& workspaceId, std::shared_ptr<StreamingProcess> process);
    // The agent process of a chat's running turn; null removes it. Private to the store.
    std::shared_ptr<StreamingProcess> process(const QUuid& chatId) const { return m_processes.value(chatId); }
    void setProcess(const QUuid& chatId, std::shared_ptr<StreamingProcess> process);
    // None removes the chat's list; an empty list stays as an entry.
    void setQueued(const QUuid& chatId, std::optional<QList<QueuedMessage>> messages);

    // Applies a change to a chat's values (main chat: the workspace's agent, session,
    // model and revert note; title and id changes are dropped) and saves.
    void updateChat(const QUuid& chatId, const std::function<void(ChatTab&)>& change);

    // The "new" link's creation, which handle() starts and does not wait for.
    QCoro::Task<void> createLinkedWorkspace(DeepLink link);

    // Adds an item at the end of a chat's transcript (loading it first) and writes the file.
    QUuid append(const QUuid& chatId, ChatItem item);
    // Changes one item of a transcript already in memory and writes the file; nothing when
    // the transcript is not loaded or holds no such item.
    void update(const QUuid& chatId, const QUuid& itemId, const std::function<void(ChatItem&)>& change);

    // Chats that stop() was asked to end while their turn was under way. The turn
    // clears the mark when it ends; a turn that ends while marked counts as stopped.
    QSet<QUuid> m_stopRequested;

private:
    void loadState();
    // Missing or unreadable gives an empty list; an unreadable file is moved aside.
    QList<ChatItem> readTranscriptFile(const QUuid& chatId);
    void stopProcess(const std::shared_ptr<StreamingProcess>& process);
    void openLinkedWorkspace(const std::optional<QString>& name);

    // Workspace creation and run scripts (AppStoreWorkspaces.cpp, AppStoreRuns.cpp).
    qint64 freePort() const;
    QCoro::Task<void> runSetupScript(Repo repo, Workspace workspace);
    QCoro::Task<void> launchRun(QUuid workspaceId, QString command, Workspace workspace, Repo repo,
                                quint64 ticket);
    void runLine(const QUuid& workspaceId, const QString& line);
    // Run scripts between startRun() and their registration (while their environment is
    // read), by the ticket of the latest start: a later start supersedes an earlier one.
    QHash<QUuid, quint64> m_runLaunches;
    quint64 m_runTickets = 0;

    // One agent turn (AppStoreTurns.cpp).
    struct Turn;
    QCoro::Task<void> checkpointAndStart(QString text, QUuid chatId, QUuid itemId, QString path, bool plan);
    QCoro::Task<void> startTurn(QString text, QUuid chatId, bool plan);
    // Takes the chat out of the running set; true when a stop was asked for meanwhile.
    bool leaveRunning(const QUuid& chatId);
    void turnEvent(Turn& turn, const AgentEvent& event);
    void turnExit(Turn& turn, int status, const QString& stderrTail);

    QList<Repo> m_repos;
    QList<Workspace> m_workspaces;
    std::optional<QUuid> m_selection;
    std::optional<QString> m_cloudSelection;
    QHash<QUuid, QList<ChatItem>> m_transcripts;
    QSet<QUuid> m_running;
    QSet<QUuid> m_unread;
    QMap<AgentKind, AgentStatus> m_statuses;
    QHash<QUuid, qint64> m_changesVersion;
    QHash<QUuid, LineTotals> m_diffStats;
    QHash<QUuid, QString> m_runLogs;
    QHash<QUuid, QUrl> m_runURLs;
    QHash<QUuid, std::shared_ptr<StreamingProcess>> m_runProcesses;
    std::optional<QString> m_lastError;
    QHash<QUuid, std::shared_ptr<StreamingProcess>> m_processes;
    QHash<QUuid, QList<QueuedMessage>> m_queued;
    QHash<QUuid, QList<DiffComment>> m_diffComments;
    // Per workspace: file path -> "additions/deletions" when it was marked viewed.
    QHash<QUuid, QHash<QString, QString>> m_viewedFiles;
    QHash<QUuid, QString> m_pendingDrafts;
};
