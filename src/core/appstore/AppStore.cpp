/*
 * Holds the application's repositories, workspaces, chats and marks in memory and announces
 * changes by signal. The setters compare first, store second and emit last, so a slot reads the
 * new value; in-place workspace edits go through updateWorkspace(), which the caller follows with
 * save(). Transcripts are loaded on first use, from memory, a background read or the file, and all
 * three end in one map entry per chat. The transcript mutators tell the writer about a change
 * before they signal it, and persistTranscript() decides whether the file may be written. The last
 * part forwards operations to the classes the constructor creates.
 */
#include "core/appstore/AppStore.h"

#include "core/agents/AgentAuth.h"
#include "core/appstore/ChatTabs.h"
#include "core/appstore/KeyedEntry.h"
#include "core/appstore/LinkActions.h"
#include "core/appstore/ChangeTotals.h"
#include "core/appstore/Repositories.h"
#include "core/appstore/RunScripts.h"
#include "core/appstore/StoreFiles.h"
#include "core/appstore/TranscriptLayout.h"
#include "core/appstore/TranscriptWriter.h"
#include "core/appstore/Turns.h"
#include "core/appstore/WorkspaceLifecycle.h"
#include "core/git/FileChange.h"
#include "core/github/ListItem.h"
#include "core/shell/ChildGroups.h"
#include "core/terminal/TerminalProcess.h"
#include "platform/FreedMemory.h"
#include "platform/AppFolders.h"
#include "platform/LauncherBadge.h"
#include "platform/UserDefaults.h"
#include "shared/models/JsonCoding.h"
#include "shared/text/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Written by select() and read back once by the constructor.
const QString lastSelectionKey = u"lastSelection"_s;

// The main chat is not stored as a tab: it is put together from the workspace's own fields on each
// call. Changing the result therefore changes nothing in the store; updateChat() copies the fields
// back. Fields not set here keep ChatTab's defaults.
ChatTab mainChat(const Workspace& w)
{
    ChatTab tab;
    tab.id = w.id;
    tab.title = u"Chat"_s;
    tab.agent = w.agent;
    tab.sessionID = w.sessionID;
    tab.model = w.model;
    tab.revertNote = w.revertNote;
    return tab;
}

// A file with 12 additions and 3 deletions gives "12/3". An edit that leaves both counts as they
// were gives the same text, so the file still counts as viewed.
QString viewedMark(const FileChange& file)
{
    return QString::number(file.additions) + u'/' + QString::number(file.deletions);
}

} // namespace

AppStore::AppStore(QObject* parent)
    : QObject(parent)
    , m_transcriptWriter(std::make_unique<TranscriptWriter>())
    , m_chatTabs(std::make_unique<ChatTabs>(*this))
    , m_turns(std::make_unique<Turns>(*this))
    , m_lifecycle(std::make_unique<WorkspaceLifecycle>(*this))
    , m_repositories(std::make_unique<Repositories>(*this))
    , m_runs(std::make_unique<RunScripts>(*this))
    , m_links(std::make_unique<LinkActions>(*this))
    , m_changeTotals(std::make_unique<ChangeTotals>(*this))
{
    // Whatever the list holds now; a closed or unreadable chat's file is still left alone.
    connect(m_transcriptWriter.get(), &TranscriptWriter::wholeNeeded, this, &AppStore::persistTranscript);
    // The read has three outcomes: a state; none with an empty error, where the store simply
    // starts empty; and none with an error, which turns saving off for the whole run.
    QString readError;
    if (std::optional<StoreFiles::State> state = StoreFiles::readState(&readError)) {
        setRepos(std::move(state->repos));
        setWorkspaces(std::move(state->workspaces));
    } else if (!readError.isEmpty()) {
        // What the file holds is unknown, not absent: writing this run's state over it
        // could destroy every repository and workspace the user had.
        m_stateUnreadable = true;
        m_lastError = u"Couldn't read "_s + StoreFiles::statePath() + u": "_s + readError
                      + u". It is left as it is, and nothing is saved until Quillmere is started again."_s;
    }

    // The stored id is taken only when it still names a workspace that is not archived. The field
    // is set directly, without select(), so restoring neither clears an unread mark nor writes the
    // key again.
    const std::optional<QUuid> last =
        JsonCoding::parseUuid(UserDefaults::standard().stringValue(lastSelectionKey));
    if (last) {
        const std::optional<Workspace> w = workspace(*last);
        if (w && !w->archived)
            m_selection = *last;
    }
}

AppStore::~AppStore()
{
    // While the transcripts are still here for a write that must encode them all again.
    m_transcriptWriter->flushAll();
}

// ---- Fields -------------------------------------------------------------------------

void AppStore::setRepos(QList<Repo> repos)
{
    if (repos == m_repos)
        return;
    m_repos = std::move(repos);
    emit reposChanged();
}

void AppStore::setWorkspaces(QList<Workspace> workspaces)
{
    if (workspaces == m_workspaces)
        return;
    m_workspaces = std::move(workspaces);
    emit workspacesChanged();
}

bool AppStore::updateWorkspace(const QUuid& workspaceId, const std::function<void(Workspace&)>& change)
{
    // The change works on the stored element itself, inside the loop, so it must not add or remove
    // workspaces. No comparison is made: both signals go out even when the change left the
    // workspace as it was. Returning straight after them means a slot that replaces the list
    // cannot disturb the iteration.
    for (Workspace& w : m_workspaces) {
        if (w.id != workspaceId)
            continue;
        change(w);
        emit workspaceChanged(workspaceId);
        emit workspacesChanged();
        return true;
    }
    return false;
}

void AppStore::setSelection(std::optional<QUuid> id)
{
    if (id == m_selection)
        return;
    m_selection = id;
    emit selectionChanged();
}

void AppStore::setCloudSelection(std::optional<QString> projectId)
{
    if (projectId == m_cloudSelection)
        return;
    m_cloudSelection = std::move(projectId);
    emit cloudSelectionChanged();
}

void AppStore::setLastError(std::optional<QString> message)
{
    if (message == m_lastError)
        return;
    m_lastError = std::move(message);
    emit lastErrorChanged();
}

void AppStore::setRunning(const QUuid& chatId, bool running)
{
    // Only a real change passes: setting a running chat to running again neither marks the turn
    // anew nor signals.
    if (KeyedEntry::assign(m_running, chatId, running)) {
        // This mark is what installTranscript() looks for in a later run to tell that the
        // application ended in the middle of a turn.
        m_transcriptWriter->markTurn(chatId, running);
        emit runningChanged(chatId);
    }
}

void AppStore::setAwaitsResult(const QUuid& chatId, const QUuid& itemId, bool awaited)
{
    // The set is keyed by item id alone; the chat id only travels with the signal, so that its
    // view can find the row.
    if (KeyedEntry::assign(m_awaitedResults, itemId, awaited))
        emit awaitedResultChanged(chatId, itemId);
}

void AppStore::setUnread(const QUuid& workspaceId, bool unread)
{
    if (KeyedEntry::assign(m_unread, workspaceId, unread))
        emit unreadChanged(workspaceId);
}

std::optional<AgentStatus> AppStore::agentStatus(AgentKind agent) const
{
    return KeyedEntry::value(m_statuses, agent);
}

void AppStore::setAgentStatus(AgentKind agent, AgentStatus status)
{
    // KeyedEntry::assign() takes an optional in which none removes the entry. Wrapping the plain
    // value means this setter can only set an entry, never remove one.
    if (KeyedEntry::assign(m_statuses, agent, std::optional(std::move(status))))
        emit statusesChanged(agent);
}

std::optional<AppStore::LineTotals> AppStore::diffStat(const QUuid& workspaceId) const
{
    return KeyedEntry::value(m_diffStats, workspaceId);
}

void AppStore::setDiffStat(const QUuid& workspaceId, LineTotals totals)
{
    m_diffStats.insert(workspaceId, totals);
    emit diffStatsChanged(workspaceId);
}

void AppStore::setRunLog(const QUuid& workspaceId, QString log)
{
    if (KeyedEntry::assign(m_runLogs, workspaceId, std::optional(std::move(log)))) {
        // The cut counter stays as it is, so resets now grew by one more than cuts. That
        // difference tells a view that the old text is gone and that dropping characters from its
        // top is not enough.
        ++m_runLogResets[workspaceId];
        emit runLogsChanged(workspaceId);
    }
}

void AppStore::appendRunLog(const QUuid& workspaceId, QStringView text, bool cut)
{
    // Returning here also keeps the look-up below from creating an empty entry for a workspace
    // without a log.
    if (text.isEmpty())
        return;
    // In place: no view keeps a copy, so the text is not copied again per line.
    QString& log = m_runLogs[workspaceId];
    log.append(text);
    // Counting characters is only needed once the UTF-16 length could pass the limit.
    if (cut && log.size() > runLogLimit && Text::exceeds(log, runLogLimit)) {
        // The log already includes the new text, so what is dropped may reach into it. With
        // one-unit characters, 199,990 plus 20 gives 200,010; 150,000 stay and 50,010 are dropped.
        // Were 15 of the characters surrogate pairs, there would be only 199,995 characters and no
        // cut. The dropped amount is measured rather than computed from the constants because they
        // count characters and it counts UTF-16 units.
        const qsizetype before = log.size();
        log = Text::suffix(log, runLogKept);
        ++m_runLogResets[workspaceId];
        RunLogCuts& cuts = m_runLogCuts[workspaceId];
        ++cuts.count;
        cuts.dropped += before - log.size();
    }
    // Sent after the counters are updated, so a slot finds log, resets and cuts in agreement.
    emit runLogsChanged(workspaceId);
}

void AppStore::appendLongRunLog(const QUuid& workspaceId, const QString& text, const QString& keptEnd)
{
    // Creates an empty entry when the workspace has none; an empty log passes the check below and
    // is simply replaced.
    QString& log = m_runLogs[workspaceId];
    // No character reaches back across a line break, so after one the whole text's end is
    // what the log would keep; the log's lines end with one, but should this one not, the
    // text goes the long way.
    if (!log.isEmpty() && !log.endsWith(u'\n')) {
        appendRunLog(workspaceId, text);
        return;
    }
    // The length the log would have had with the text joined on, although that string is never
    // built. The cut counters then come out as after appendRunLog(): a log of 1,000, a text of
    // 300,000 and a kept end of 150,000 give 151,000 dropped.
    const qsizetype before = log.size() + text.size();
    log = keptEnd;
    ++m_runLogResets[workspaceId];
    RunLogCuts& cuts = m_runLogCuts[workspaceId];
    ++cuts.count;
    cuts.dropped += before - log.size();
    emit runLogsChanged(workspaceId);
}

std::optional<QUrl> AppStore::runURL(const QUuid& workspaceId) const
{
    return KeyedEntry::value(m_runURLs, workspaceId);
}

void AppStore::setRunURL(const QUuid& workspaceId, std::optional<QUrl> url)
{
    if (KeyedEntry::assign(m_runURLs, workspaceId, std::move(url)))
        emit runURLsChanged(workspaceId);
}

void AppStore::setRunProcess(const QUuid& workspaceId, std::shared_ptr<StreamingProcess> process)
{
    // A null process removes the entry rather than storing a null, so the map's keys are the
    // workspaces that have a process.
    if (process)
        m_runProcesses.insert(workspaceId, std::move(process));
    else
        m_runProcesses.remove(workspaceId);
    emit runProcessesChanged(workspaceId);
}

void AppStore::setQueued(const QUuid& chatId, std::optional<QList<QueuedMessage>> messages)
{
    if (KeyedEntry::assign(m_queued, chatId, std::move(messages)))
        emit queuedChanged(chatId);
}

void AppStore::setDiffComments(const QUuid& workspaceId, QList<DiffComment> comments)
{
    if (KeyedEntry::assign(m_diffComments, workspaceId, std::optional(std::move(comments))))
        emit diffCommentsChanged(workspaceId);
}

std::optional<QString> AppStore::pendingDraft(const QUuid& chatId) const
{
    return KeyedEntry::value(m_pendingDrafts, chatId);
}

void AppStore::setPendingDraft(const QUuid& chatId, std::optional<QString> text)
{
    if (KeyedEntry::assign(m_pendingDrafts, chatId, std::move(text)))
        emit pendingDraftsChanged(chatId);
}

// ---- Look-ups and order -------------------------------------------------------------

std::optional<Repo> AppStore::repo(const QUuid& id) const
{
    for (const Repo& r : m_repos) {
        if (r.id == id)
            return r;
    }
    return std::nullopt;
}

// Returns a copy: changing it does not reach the store, which is what updateWorkspace() is for.
// Taking an optional lets callers pass selection() on without testing it first.
std::optional<Workspace> AppStore::workspace(std::optional<QUuid> id) const
{
    if (!id)
        return std::nullopt;
    for (const Workspace& w : m_workspaces) {
        if (w.id == *id)
            return w;
    }
    return std::nullopt;
}

QList<Workspace> AppStore::activeWorkspaces(const Repo& repo) const
{
    QList<Workspace> list;
    for (const Workspace& w : m_workspaces) {
        if (w.repoID == repo.id && !w.archived)
            list.append(w);
    }
    // When the pins differ, the pinned one goes first; otherwise the newer one does. With A pinned
    // on Monday, B unpinned on Tuesday and C pinned on Wednesday the order is C, A, B. A pin that
    // was never set counts as unpinned. Deciding by the pin only when the two differ keeps the
    // comparison a strict order, which the sort requires.
    std::stable_sort(list.begin(), list.end(), [](const Workspace& a, const Workspace& b) {
        const bool pa = a.pinned.value_or(false);
        const bool pb = b.pinned.value_or(false);
        if (pa != pb)
            return pa;
        return a.createdAt > b.createdAt;
    });
    return list;
}

QList<Workspace> AppStore::orderedWorkspaces() const
{
    // Walks the repositories, so a workspace whose repository is not in the list does not appear
    // here. archivedWorkspaces() walks the workspaces themselves and has no such condition.
    QList<Workspace> list;
    for (const Repo& r : m_repos)
        list.append(activeWorkspaces(r));
    return list;
}

QList<Workspace> AppStore::archivedWorkspaces() const
{
    QList<Workspace> list;
    for (const Workspace& w : m_workspaces) {
        if (w.archived)
            list.append(w);
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const Workspace& a, const Workspace& b) { return a.createdAt > b.createdAt; });
    return list;
}

bool AppStore::isRunning(const QUuid& id) const
{
    // The main chat has its workspace's id, so this one test answers for any single chat and for a
    // workspace's main chat. Only a workspace id gets past the look-up below to the extra chats.
    if (m_running.contains(id))
        return true;
    const std::optional<Workspace> w = workspace(id);
    if (!w || !w->extraChats)
        return false;
    return std::any_of(w->extraChats->cbegin(), w->extraChats->cend(),
                       [&](const ChatTab& tab) { return m_running.contains(tab.id); });
}

// ---- Selection and marks ------------------------------------------------------------

void AppStore::select(std::optional<QUuid> id)
{
    // Selecting none stops after this and the badge: the cloud selection, the unread marks and the
    // remembered id stay as they are.
    setSelection(id);
    if (id) {
        setCloudSelection(std::nullopt);
        setUnread(*id, false);
        // Written on every switch: its sync to disk is left to a pool thread.
        UserDefaults::standard().setValueSoon(lastSelectionKey, JsonCoding::uuidText(*id));
    }
    // Has to come after the unread mark is cleared, because the badge counts the entries left in
    // that set.
    updateDockBadge();
}

void AppStore::updateDockBadge()
{
    LauncherBadge::shared().setCount(m_unread.size());
}

void AppStore::bumpChanges(const QUuid& workspaceId)
{
    // A workspace without an entry starts from 0, so its first bump gives 1.
    m_changesVersion[workspaceId] += 1;
    emit changesVersionChanged(workspaceId);
}

void AppStore::setStatus(const QUuid& workspaceId, std::optional<WorkspaceStatus> status)
{
    // An unknown workspace id changes nothing and so writes nothing; setPR() and togglePin() work
    // the same way.
    if (updateWorkspace(workspaceId, [&](Workspace& w) { w.status = status; }))
        save();
}

void AppStore::setPR(const QUuid& workspaceId, const QString& url)
{
    if (updateWorkspace(workspaceId, [&](Workspace& w) { w.prURL = url; }))
        save();
}

void AppStore::togglePin(const QUuid& workspaceId)
{
    // A pin never set becomes true at the first toggle and false at the second; it does not go
    // back to being unset.
    if (updateWorkspace(workspaceId, [](Workspace& w) { w.pinned = !w.pinned.value_or(false); }))
        save();
}

bool AppStore::isViewed(const QUuid& workspaceId, const FileChange& file) const
{
    const auto marks = m_viewedFiles.constFind(workspaceId);
    if (marks == m_viewedFiles.constEnd())
        return false;
    // A file without a mark gives none, which equals no text and so reads as not viewed.
    return KeyedEntry::value(*marks, file.path) == viewedMark(file);
}

void AppStore::setViewed(const QUuid& workspaceId, const FileChange& file, bool viewed)
{
    // An unset mark removes the entry. Marking a file again after its counts changed replaces the
    // old text with the current one. The marks are not part of what save() writes.
    std::optional<QString> mark;
    if (viewed)
        mark = viewedMark(file);
    if (KeyedEntry::assign(m_viewedFiles[workspaceId], file.path, std::move(mark)))
        emit viewedChanged(workspaceId);
}

QCoro::Task<> AppStore::refreshStatuses()
{
    // The store may be destroyed while a probe is awaited. The guard is tested after each wait,
    // before any member is touched.
    QPointer<AppStore> self(this);
    // One after the other, so the first agent's state shows while the second is probed.
    for (AgentKind agent : allCases<AgentKind>()) {
        AgentStatus status = co_await AgentAuth::status(agent);
        if (!self)
            co_return;
        setAgentStatus(agent, std::move(status));
    }
}

// ---- Persistence --------------------------------------------------------------------

QString AppStore::supportDir()
{
    return AppFolders::support();
}

void AppStore::save()
{
    if (m_stateUnreadable)
        return;
    StoreFiles::writeState(m_repos, m_workspaces);
}

QString AppStore::transcriptPath(const QUuid& chatId)
{
    return StoreFiles::transcriptPath(chatId);
}

void AppStore::persistTranscript(const QUuid& chatId)
{
    // Looks only in memory and does not load: a transcript that was never read has nothing new to
    // write.
    const auto it = m_transcripts.constFind(chatId);
    if (it == m_transcripts.constEnd())
        return;
    // A closed tab's turn may still deliver lines and its "Stopped." item; its file was
    // deleted with the tab and must not come back.
    if (!chat(chatId) || m_unreadableTranscripts.contains(chatId))
        return;
    m_transcriptWriter->write(chatId, *it);
}

void AppStore::flushTranscript(const QUuid& chatId)
{
    m_transcriptWriter->flush(chatId);
}

void AppStore::flushTranscripts()
{
    m_transcriptWriter->flushAll();
}

void AppStore::removeTranscriptFile(const QUuid& chatId)
{
    m_transcriptWriter->remove(chatId);
}

// ---- Chats --------------------------------------------------------------------------

QList<ChatTab> AppStore::chats(const QUuid& workspaceId) const
{
    const std::optional<Workspace> w = workspace(workspaceId);
    if (!w)
        return {};
    QList<ChatTab> list{mainChat(*w)};
    if (w->extraChats)
        list.append(*w->extraChats);
    return list;
}

// Finds main and extra chats alike, in the order of the workspaces. Both parts of the answer are
// copies, so they stay valid, but also unchanged, when the store changes later.
std::optional<AppStore::FoundChat> AppStore::chat(const QUuid& chatId) const
{
    for (const Workspace& w : m_workspaces) {
        if (w.id == chatId)
            return FoundChat{w, mainChat(w)};
        if (!w.extraChats)
            continue;
        for (const ChatTab& tab : *w.extraChats) {
            if (tab.id == chatId)
                return FoundChat{w, tab};
        }
    }
    return std::nullopt;
}

void AppStore::updateChat(const QUuid& chatId, const std::function<void(ChatTab&)>& change)
{
    const std::optional<FoundChat> found = chat(chatId);
    if (!found)
        return;
    // The change is applied to a copy, and the result goes back through updateWorkspace(), which
    // sends the signals. For an extra chat the whole tab is replaced; for the main chat only the
    // four fields a workspace keeps are taken.
    ChatTab copy = found->chat;
    change(copy);
    const bool isMain = chatId == found->workspace.id;
    const bool updated = updateWorkspace(found->workspace.id, [&](Workspace& w) {
        if (isMain) {
            w.agent = copy.agent;
            w.sessionID = copy.sessionID;
            w.model = copy.model;
            w.revertNote = copy.revertNote;
            return;
        }
        // The list is used without a test because chat() has just found this id in it.
        for (ChatTab& tab : *w.extraChats) {
            if (tab.id == chatId) {
                tab = copy;
                break;
            }
        }
    });
    if (updated)
        save();
}

namespace {

// About a thousand short messages.
constexpr qint64 kReadAtOnceBytes = 256 * 1024;

} // namespace

// A background read, shared by the map of reads and the handler that waits for it. Handlers
// compare the pointer itself to tell whether their read is still the current one.
struct AppStore::TranscriptRead {
    struct Result {
        QList<ChatItem> items;
        QString error;
        TranscriptLayout layout;
    };
    QFuture<Result> future;
};

// Tries memory first, then a background read under way, then the file. The last two end in
// installTranscript(), so the rules for unfinished turns and unreadable files hold on either path.
QList<ChatItem> AppStore::transcript(const QUuid& chatId)
{
    const auto it = m_transcripts.constFind(chatId);
    if (it != m_transcripts.constEnd())
        return *it;
    // Loading is not a change that anyone needs to hear about: the caller is reading.
    const auto reading = m_transcriptReads.constFind(chatId);
    // Asking for the result blocks until the worker is done, which avoids reading the same file
    // twice. The entry stays in the map, so the finished handler still recognises its read and
    // sends the reset.
    if (reading != m_transcriptReads.constEnd()) {
        // The reset still comes when the read reports, for the view that asked for it.
        auto [items, readError, layout] = (*reading)->future.result();
        installTranscript(chatId, std::move(items), readError, std::move(layout));
    } else {
        QString readError;
        TranscriptLayout layout;
        QList<ChatItem> items = StoreFiles::readTranscript(chatId, &readError, &layout);
        installTranscript(chatId, std::move(items), readError, std::move(layout));
    }
    // Looked up afresh, since installing inserted into the map and the iterator from above found
    // no entry.
    return m_transcripts.value(chatId);
}

void AppStore::loadTranscriptInBackground(const QUuid& chatId)
{
    if (m_transcripts.contains(chatId) || m_transcriptReads.contains(chatId))
        return;
    // A short file is read at once: its rows then come with the view, without a blank turn.
    const QFileInfo file(StoreFiles::transcriptPath(chatId));
    // Nothing is signalled on this path: the items are in memory when the call returns. A chat
    // without a file comes this way too.
    if (!file.exists() || file.size() <= kReadAtOnceBytes) {
        transcript(chatId);
        return;
    }
    auto read = std::make_shared<TranscriptRead>();
    // The worker captures only the id and touches no member of the store, which belongs to the GUI
    // thread. Everything it finds travels back in the result.
    read->future = QtConcurrent::run([chatId] {
        TranscriptRead::Result result;
        result.items = StoreFiles::readTranscript(chatId, &result.error, &result.layout);
        // The file and its JSON are gone by now: several times the items' own size.
        FreedMemory::release();
        return result;
    });
    m_transcriptReads.insert(chatId, read);
    auto* watcher = new QFutureWatcher<TranscriptRead::Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, chatId, read] {
        watcher->deleteLater();
        // setTranscript() removes the entry, and a later load may have put another in its place.
        // Either way this result is out of date and is dropped without a signal.
        if (m_transcriptReads.value(chatId) != read)
            return;
        m_transcriptReads.remove(chatId);
        // Someone may have waited for it, or set the chat's items, meanwhile.
        if (!m_transcripts.contains(chatId)) {
            auto [items, readError, layout] = read->future.result();
            installTranscript(chatId, std::move(items), readError, std::move(layout));
        }
        // Sent also when transcript() had already installed the items, as the view that started
        // the load still waits for this signal.
        emit transcriptChanged(chatId, TranscriptChange::reset, -1);
    });
    // Set after the connection, so that a read that ends very quickly cannot finish unheard.
    watcher->setFuture(read->future);
}

void AppStore::installTranscript(const QUuid& chatId, QList<ChatItem> items, const QString& readError,
                                 TranscriptLayout layout)
{
    // A turn this chat had going when the application last ended is closed now.
    const bool unfinished = readError.isEmpty() && !m_running.contains(chatId)
                            && QFile::exists(StoreFiles::turnMarkPath(chatId));
    // Closing works on the items in place and tells whether it changed them. If it did, memory and
    // file differ, so the writer must not adopt the file's layout and the transcript is written
    // instead. A chat running in this run is left out earlier: its mark belongs to a live turn.
    const bool closed = unfinished && Turns::closeUnfinishedTurn(items);
    // The file holds the items as read: the first change takes the others from it.
    if (!closed)
        m_transcriptWriter->adopt(chatId, items.size(), std::move(layout));
    // Entered even after a failed read, so the file is not read again at each call. It must also
    // precede the write below, which takes the items from this map.
    m_transcripts.insert(chatId, std::move(items));
    if (unfinished) {
        if (closed)
            persistTranscript(chatId);
        // The mark goes even when no item needed closing; otherwise each later start would look
        // for an unfinished turn again.
        m_transcriptWriter->markTurn(chatId, false);
    }
    if (!readError.isEmpty()) {
        // The conversation may still be in the file: this run's messages must not replace it.
        m_unreadableTranscripts.insert(chatId);
        setLastError(u"Couldn't read "_s + StoreFiles::transcriptPath(chatId) + u": "_s + readError
                     + u". The conversation is left in it as it is, and this chat's new messages are not saved "
                       u"until Quillmere is started again."_s);
    }
}

// ---- Transcript mutators ------------------------------------------------------------

void AppStore::setTranscript(const QUuid& chatId, std::optional<QList<ChatItem>> items)
{
    // A read under way would bring back what this replaces.
    m_transcriptReads.remove(chatId);
    // Changes memory only: a caller that wants the file to follow must also call
    // persistTranscript() or remove the file.
    if (KeyedEntry::assign(m_transcripts, chatId, std::move(items))) {
        m_transcriptWriter->reset(chatId);
        emit transcriptChanged(chatId, TranscriptChange::reset, -1);
    }
}

int AppStore::transcriptAppend(const QUuid& chatId, ChatItem item)
{
    // Loading has to come first. The look-up below would otherwise create an empty list, the chat
    // would count as loaded, and the next write would put that list in place of the conversation
    // in the file.
    transcript(chatId);
    QList<ChatItem>& items = m_transcripts[chatId];
    // The writer hears of the change twice, before it and after it with the index. The signal
    // comes last.
    m_transcriptWriter->aboutToChange(chatId);
    items.append(std::move(item));
    const int index = int(items.size() - 1);
    m_transcriptWriter->appended(chatId, index, items);
    emit transcriptChanged(chatId, TranscriptChange::appended, index);
    return index;
}

bool AppStore::transcriptReplace(const QUuid& chatId, int index, ChatItem item)
{
    transcript(chatId);
    QList<ChatItem>& items = m_transcripts[chatId];
    if (index < 0 || index >= items.size())
        return false;
    // An equal item counts as success, but neither the writer nor the views hear of it.
    if (items.at(index) == item)
        return true;
    m_transcriptWriter->aboutToChange(chatId);
    items[index] = std::move(item);
    m_transcriptWriter->updated(chatId, index, items);
    emit transcriptChanged(chatId, TranscriptChange::updated, index);
    return true;
}

QUuid AppStore::append(const QUuid& chatId, ChatItem item)
{
    // Taken before the item is moved away on the next line.
    const QUuid id = item.id;
    transcriptAppend(chatId, std::move(item));
    // The write takes its content from memory, so it has to follow the append.
    persistTranscript(chatId);
    return id;
}

void AppStore::update(const QUuid& chatId, const QUuid& itemId, const std::function<void(ChatItem&)>& change)
{
    const auto it = m_transcripts.constFind(chatId);
    if (it == m_transcripts.constEnd())
        return;
    for (qsizetype i = 0; i < it->size(); ++i) {
        if (it->at(i).id != itemId)
            continue;
        // The change is made on a copy, so that transcriptReplace() can compare it with the stored
        // item and skip an update that altered nothing. The loop ends right after, because
        // replacing may leave the iterator stale.
        ChatItem changed = it->at(i);
        change(changed);
        transcriptReplace(chatId, int(i), std::move(changed));
        persistTranscript(chatId);
        return;
    }
}

// ---- Operations ---------------------------------------------------------------------

std::optional<QUuid> AppStore::addChat(const QUuid& workspaceId, AgentKind agent)
{
    return m_chatTabs->addChat(workspaceId, agent);
}

void AppStore::closeChat(const QUuid& chatId) { m_chatTabs->closeChat(chatId); }
void AppStore::setAgent(const QUuid& chatId, AgentKind agent) { m_chatTabs->setAgent(chatId, agent); }
void AppStore::setModel(const QUuid& chatId, std::optional<QString> model) { m_chatTabs->setModel(chatId, std::move(model)); }
void AppStore::clearTranscript(const QUuid& chatId) { m_chatTabs->clearTranscript(chatId); }
void AppStore::removeQueued(const QUuid& chatId, const QUuid& messageId) { m_chatTabs->removeQueued(chatId, messageId); }

void AppStore::send(QString text, QUuid chatId, bool plan) { m_turns->send(std::move(text), chatId, plan); }
void AppStore::stop(const QUuid& id)
{
    m_turns->stop(id);
    // A workspace's id also reaches its setup and archive scripts.
    m_lifecycle->stopScripts(id);
}
// Hands on the task of the operation class instead of being a coroutine itself. The arguments are
// passed by value because a coroutine may resume after the caller's own variables are gone; the
// other task operations below follow the same rule.
QCoro::Task<void> AppStore::revert(QUuid chatId, QUuid itemId) { return m_turns->revert(chatId, itemId); }

void AppStore::stopAll()
{
    // The interrupts go out first, so the children have the delay given to terminateLater() to end
    // by themselves. Nothing here waits for them.
    m_turns->stopAll();
    m_runs->stopAll();
    m_lifecycle->stopAllScripts();
    // Interactive shells ignore the terminate: they end on their terminal's hang-up.
    TerminalProcess::hangUpAll();
    // The terminates that follow the interrupts are timers of this process, which is
    // about to end: a process of its own sends them, to every group of ours still there.
    ChildGroups::terminateLater(ChildGroups::terminateDelayMs);
}

void AppStore::handle(const QString& url) { m_links->handle(url); }

QCoro::Task<void> AppStore::addRepository(QString folder) { return m_repositories->add(std::move(folder)); }
QCoro::Task<void> AppStore::cloneRepository(QString address) { return m_repositories->clone(std::move(address)); }
void AppStore::updateRepo(const Repo& repo) { m_repositories->update(repo); }
void AppStore::removeRepository(const Repo& repo) { m_repositories->remove(repo); }

QString AppStore::workspacesRoot() { return WorkspaceLifecycle::workspacesRoot(); }

QCoro::Task<std::optional<QUuid>> AppStore::newWorkspace(Repo repo, AgentKind agent, std::optional<QString> base,
                                                         std::optional<QString> name)
{
    return m_lifecycle->newWorkspace(std::move(repo), agent, std::move(base), std::move(name));
}

QCoro::Task<void> AppStore::newWorkspaceFromPR(GitHub::ListItem pr, Repo repo, AgentKind agent)
{
    return m_lifecycle->newWorkspaceFromPR(std::move(pr), std::move(repo), agent);
}

QCoro::Task<void> AppStore::newWorkspaceFromIssue(GitHub::ListItem issue, Repo repo, AgentKind agent)
{
    return m_lifecycle->newWorkspaceFromIssue(std::move(issue), std::move(repo), agent);
}

QCoro::Task<void> AppStore::archive(QUuid workspaceId) { return m_lifecycle->archive(workspaceId); }
QCoro::Task<void> AppStore::restore(QUuid workspaceId) { return m_lifecycle->restore(workspaceId); }
void AppStore::deleteArchived(const QUuid& workspaceId) { m_lifecycle->deleteArchived(workspaceId); }

void AppStore::startRun(const QUuid& workspaceId, std::optional<QString> command)
{
    m_runs->start(workspaceId, std::move(command));
}

void AppStore::stopRun(const QUuid& workspaceId) { m_runs->stop(workspaceId); }
