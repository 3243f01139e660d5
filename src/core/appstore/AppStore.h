#pragma once

#include "core/agents/AgentStatus.h"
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

class StreamingProcess;
struct FileChange;
namespace GitHub {
struct ListItem;
}
class ChatTabs;
class Turns;
class WorkspaceLifecycle;
class Repositories;
class RunScripts;
class LinkActions;
class ChangeTotals;
class TranscriptWriter;
struct TranscriptLayout;

// The application's one state: repositories, workspaces, chats and their transcripts,
// running agents and run scripts, and the small per-workspace marks the views share.
// GUI thread only.
//
// Observing: every field has a getter and one change signal. Per-chat and per-workspace
// maps signal the key that changed, so that a view redraws one row instead of everything.
// Assigning a value equal to the current one emits nothing, except for `diffStats` and
// `runProcesses`, which always notify.
//
// The store holds state; the operations that give it meaning live in small classes beside
// it, one instance of each owned by the store and reached through it: ChatTabs (extra
// chats, a chat's agent, model, transcript and queue), Turns (sending, the agent turn,
// stopping, reverting), WorkspaceLifecycle (creating, archiving, restoring, deleting
// workspaces), Repositories, RunScripts and LinkActions. A view calls the store's
// operations, which forward to them in one line; it never calls the mutators.
// AppStore.cpp holds the fields and their setters (KeyedEntry), the look-ups, order,
// selection and marks; StoreFiles reads and writes the files in the support folder.
//
// Constructing a store reads state.json and starts nothing else: start-up asks for the
// agents' sign-in states (refreshStatuses()) and the notification permission itself.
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

    // The operation classes; views use the forwarding operations further down.
    Turns& turns() { return *m_turns; }
    Repositories& repositories() { return *m_repositories; }
    RunScripts& runs() { return *m_runs; }
    LinkActions& links() { return *m_links; }
    ChangeTotals& changeTotals() { return *m_changeTotals; }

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

    // Tool items whose result is still to come from something of ours that runs: the
    // calls of a running turn, and a setup script's item while the script runs. A tool
    // item outside this set that has no output will never get one.
    bool awaitsResult(const QUuid& itemId) const { return m_awaitedResults.contains(itemId); }

    // Workspaces whose agent finished a turn while the user was not looking.
    const QSet<QUuid>& unread() const { return m_unread; }

    // Each agent's install and sign-in state; an agent has no entry until its first probe.
    const QMap<AgentKind, AgentStatus>& statuses() const { return m_statuses; }
    std::optional<AgentStatus> agentStatus(AgentKind agent) const;

    // Grows whenever a workspace's files may have changed; absent counts as 0. Each bump has
    // a price: ChangeTotals and the inspector's changes view run git, and its pull request
    // panel runs gh, for that workspace. Bump only for what may have touched its files.
    const QHash<QUuid, qint64>& changesVersion() const { return m_changesVersion; }
    qint64 changesVersion(const QUuid& workspaceId) const { return m_changesVersion.value(workspaceId); }

    // Written by ChangeTotals after each bump of the change counter; every write notifies.
    const QHash<QUuid, LineTotals>& diffStats() const { return m_diffStats; }
    std::optional<LineTotals> diffStat(const QUuid& workspaceId) const;
    void setDiffStat(const QUuid& workspaceId, LineTotals totals);

    // The run script's log of each workspace; absent reads as empty.
    const QHash<QUuid, QString>& runLogs() const { return m_runLogs; }
    QString runLog(const QUuid& workspaceId) const { return m_runLogs.value(workspaceId); }
    // Grows each time a workspace's log is replaced rather than extended (a new run, a cut,
    // a failed start). A view that saw the same count and a shorter log shows the rest as
    // appended, so that an output line costs work in proportion to itself.
    quint64 runLogResets(const QUuid& workspaceId) const { return m_runLogResets.value(workspaceId); }
    // The replacements that were cuts, and the characters (UTF-16 units) they dropped from the
    // top in all: a view that saw as many replacements as cuts can drop the same from its own
    // top and append the rest instead of taking the whole log again.
    struct RunLogCuts {
        quint64 count = 0;
        qsizetype dropped = 0;
    };
    RunLogCuts runLogCuts(const QUuid& workspaceId) const { return m_runLogCuts.value(workspaceId); }
    // Past this many characters only the last runLogKept of a log remain.
    static constexpr qsizetype runLogLimit = 200000;
    static constexpr qsizetype runLogKept = 150000;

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
    // For a chat id: its turn is under way. For a workspace id: a turn of any of its chats.
    bool isRunning(const QUuid& id) const;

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
    // Writes repos() and workspaces() to state.json, atomically; a failure is logged and
    // the next change writes again. Nothing is written in a run whose state.json existed
    // but could not be read (lastError() said so at the start).
    void save();
    static QString transcriptPath(const QUuid& chatId);

    // ---- Chats --------------------------------------------------------------------

    // The main chat (id = the workspace's id, title "Chat") then the extra chats.
    QList<ChatTab> chats(const QUuid& workspaceId) const;
    std::optional<FoundChat> chat(const QUuid& chatId) const;
    // The chat's items, loaded from its file the first time (silently: no signal). While a
    // background load of it runs, waits for that.
    QList<ChatItem> transcript(const QUuid& chatId);
    // Whether the chat's items are in memory, so that transcript() returns at once.
    bool isTranscriptLoaded(const QUuid& chatId) const { return m_transcripts.contains(chatId); }
    // Reads and decodes the chat's file on a worker thread and signals a reset of it once
    // in memory: a long transcript then keeps neither the window nor its first paint
    // waiting. Nothing when loaded or loading.
    void loadTranscriptInBackground(const QUuid& chatId);

    // ---- Operations (forwarded to the operation classes) --------------------------
    // Failures go to lastError(); none of these throws.

    // Chat tabs: a new extra chat "Chat N" (none when no workspace has the id); closing
    // one stops it and removes it with its transcript file (the main chat stays); the
    // agent changes only while the chat has no session; clearing stops the chat and
    // starts its conversation afresh.
    std::optional<QUuid> addChat(const QUuid& workspaceId, AgentKind agent);
    void closeChat(const QUuid& chatId);
    void setAgent(const QUuid& chatId, AgentKind agent);
    void setModel(const QUuid& chatId, std::optional<QString> model);
    void clearTranscript(const QUuid& chatId);
    void removeQueued(const QUuid& chatId, const QUuid& messageId);

    // Turns: sends a message to a chat's agent (queued while a turn of that chat is under
    // way); interrupts the turn of a chat, or of every chat and the setup or archive script
    // of a workspace, dropping their waiting messages; at quit, interrupts every agent, run
    // script, setup and archive script and returns at once, leaving behind a small process
    // that terminates three seconds later whatever of the application's children is left;
    // puts a workspace back to the checkpoint of a user's message.
    void send(QString text, QUuid chatId, bool plan = false);
    void stop(const QUuid& id);
    void stopAll();
    QCoro::Task<void> revert(QUuid chatId, QUuid itemId);

    // Links of the application's own scheme, as the raw text the desktop handed over.
    void handle(const QString& url);

    // Repositories.
    QCoro::Task<void> addRepository(QString folder);
    QCoro::Task<void> cloneRepository(QString address);
    void updateRepo(const Repo& repo);
    void removeRepository(const Repo& repo);

    // Workspaces. The folder under which workspace folders are made: the "workspacesRoot"
    // setting when not empty, else ~/Quillmere/workspaces.
    static QString workspacesRoot();
    // Answers the new workspace's id, none when it could not be made.
    QCoro::Task<std::optional<QUuid>> newWorkspace(Repo repo, AgentKind agent,
                                                   std::optional<QString> base = std::nullopt,
                                                   std::optional<QString> name = std::nullopt);
    QCoro::Task<void> newWorkspaceFromPR(GitHub::ListItem pr, Repo repo, AgentKind agent);
    QCoro::Task<void> newWorkspaceFromIssue(GitHub::ListItem issue, Repo repo, AgentKind agent);
    QCoro::Task<void> archive(QUuid workspaceId);
    QCoro::Task<void> restore(QUuid workspaceId);
    void deleteArchived(const QUuid& workspaceId);

    // Run scripts: `command` (replacing a running script) or the repository's run script.
    void startRun(const QUuid& workspaceId, std::optional<QString> command = std::nullopt);
    // Stops the workspace's run script and whatever it started, also what left its group.
    void stopRun(const QUuid& workspaceId);

    // ---- Mutators: for the operation classes and tests; views call operations ------
    // They change memory and signal; only those that say so write a file.

    void setRepos(QList<Repo> repos);
    void setWorkspaces(QList<Workspace> workspaces);
    // Applies `change` to the first workspace with that id; false when there is none.
    bool updateWorkspace(const QUuid& workspaceId, const std::function<void(Workspace&)>& change);
    // Applies a change to a chat's values (main chat: the workspace's agent, session,
    // model and revert note; title and id changes are dropped) and saves.
    void updateChat(const QUuid& chatId, const std::function<void(ChatTab&)>& change);

    // Sets a chat's whole transcript (signals a reset unless equal); none removes the entry.
    void setTranscript(const QUuid& chatId, std::optional<QList<ChatItem>> items);
    // Appends to the chat's transcript (loading it first); returns the new item's index.
    int transcriptAppend(const QUuid& chatId, ChatItem item);
    // Replaces the item at `index` when it differs; false for an index out of range.
    bool transcriptReplace(const QUuid& chatId, int index, ChatItem item);
    // Writes the chat's transcript file from memory. Skipped for a transcript never loaded
    // nor changed, and for a chat that no longer exists (a closed tab's late output).
    // The file is written off the GUI thread once the event loop turns; changes within
    // one turn share a write.
    void persistTranscript(const QUuid& chatId);
    // Block until the transcript content written so far is on disk: when a turn ends, at
    // quit (the store's end) and wherever a reader needs the file.
    void flushTranscript(const QUuid& chatId);
    void flushTranscripts();
    // Deletes a chat's transcript file; no write asked for earlier brings it back.
    void removeTranscriptFile(const QUuid& chatId);
    // Adds an item at the end of a chat's transcript (loading it first) and writes the file.
    QUuid append(const QUuid& chatId, ChatItem item);
    // Changes one item of a transcript already in memory and writes the file; nothing when
    // the transcript is not loaded or holds no such item.
    void update(const QUuid& chatId, const QUuid& itemId, const std::function<void(ChatItem&)>& change);

    void setRunning(const QUuid& chatId, bool running);
    void setAwaitsResult(const QUuid& chatId, const QUuid& itemId, bool awaited);
    void setUnread(const QUuid& workspaceId, bool unread);
    void setAgentStatus(AgentKind agent, AgentStatus status);
    // Replaces the log whole.
    void setRunLog(const QUuid& workspaceId, QString log);
    // Extends the log in place. With `cut`, a log past the limit keeps only its tail, which
    // counts as a replacement.
    void appendRunLog(const QUuid& workspaceId, QStringView text, bool cut = true);
    // As appendRunLog() with the cut, for a text of more characters than runLogLimit whose
    // kept end, Text::suffix(text, runLogKept), was found elsewhere: the log becomes that end
    // at once instead of holding and walking the whole text.
    void appendLongRunLog(const QUuid& workspaceId, const QString& text, const QString& keptEnd);
    void setRunURL(const QUuid& workspaceId, std::optional<QUrl> url);
    // Null removes the entry. Always notifies.
    void setRunProcess(const QUuid& workspaceId, std::shared_ptr<StreamingProcess> process);
    // None removes the chat's list; an empty list stays as an entry.
    void setQueued(const QUuid& chatId, std::optional<QList<QueuedMessage>> messages);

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
    void awaitedResultChanged(const QUuid& chatId, const QUuid& itemId);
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

private:
    QList<Repo> m_repos;
    QList<Workspace> m_workspaces;
    std::optional<QUuid> m_selection;
    std::optional<QString> m_cloudSelection;
    QHash<QUuid, QList<ChatItem>> m_transcripts;
    struct TranscriptRead;
    // Background loads under way, by chat id.
    QHash<QUuid, std::shared_ptr<TranscriptRead>> m_transcriptReads;
    void installTranscript(const QUuid& chatId, QList<ChatItem> items, const QString& readError,
                           TranscriptLayout layout);
    QSet<QUuid> m_running;
    QSet<QUuid> m_awaitedResults;
    QSet<QUuid> m_unread;
    QMap<AgentKind, AgentStatus> m_statuses;
    QHash<QUuid, qint64> m_changesVersion;
    QHash<QUuid, LineTotals> m_diffStats;
    QHash<QUuid, QString> m_runLogs;
    QHash<QUuid, quint64> m_runLogResets;
    QHash<QUuid, RunLogCuts> m_runLogCuts;
    QHash<QUuid, QUrl> m_runURLs;
    QHash<QUuid, std::shared_ptr<StreamingProcess>> m_runProcesses;
    std::optional<QString> m_lastError;
    QHash<QUuid, QList<QueuedMessage>> m_queued;
    QHash<QUuid, QList<DiffComment>> m_diffComments;
    // Per workspace: file path -> "additions/deletions" when it was marked viewed.
    QHash<QUuid, QHash<QString, QString>> m_viewedFiles;
    QHash<QUuid, QString> m_pendingDrafts;
    // Files that exist but could not be read in this run: nothing is written over them.
    bool m_stateUnreadable = false;
    QSet<QUuid> m_unreadableTranscripts;

    // Declared last: destroyed first, while the fields they may read still exist.
    // Before the operations: a turn ended while they are torn down still writes.
    std::unique_ptr<TranscriptWriter> m_transcriptWriter;
    std::unique_ptr<ChatTabs> m_chatTabs;
    std::unique_ptr<Turns> m_turns;
    std::unique_ptr<WorkspaceLifecycle> m_lifecycle;
    std::unique_ptr<Repositories> m_repositories;
    std::unique_ptr<RunScripts> m_runs;
    std::unique_ptr<LinkActions> m_links;
    std::unique_ptr<ChangeTotals> m_changeTotals;
};
