#include "core/appstore/AppStore.h"

#include "core/git/FileChange.h"
#include "platform/LauncherBadge.h"
#include "platform/NotificationPermission.h"
#include "platform/UserDefaults.h"
#include "shared/models/JsonCoding.h"

#include <algorithm>

namespace {
const QString lastSelectionKey = QStringLiteral("lastSelection");
}

AppStore::AppStore(QObject* parent)
    : QObject(parent)
{
    supportDir();
    loadState();

    const std::optional<QUuid> last =
        JsonCoding::parseUuid(UserDefaults::standard().stringValue(lastSelectionKey));
    if (last) {
        const std::optional<Workspace> w = workspace(*last);
        if (w && !w->archived)
            m_selection = *last;
    }

    // Runs once construction has returned, as a task of its own.
    QMetaObject::invokeMethod(this, [this] { refreshStatuses(); }, Qt::QueuedConnection);
    NotificationPermission::request();
}

AppStore::~AppStore() = default;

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

void AppStore::setRunning(const QUuid& chatId, bool running)
{
    if (m_running.contains(chatId) == running)
        return;
    if (running)
        m_running.insert(chatId);
    else
        m_running.remove(chatId);
    emit runningChanged(chatId);
}

void AppStore::setUnread(const QUuid& workspaceId, bool unread)
{
    if (m_unread.contains(workspaceId) == unread)
        return;
    if (unread)
        m_unread.insert(workspaceId);
    else
        m_unread.remove(workspaceId);
    emit unreadChanged(workspaceId);
}

std::optional<AppStore::LineTotals> AppStore::diffStat(const QUuid& workspaceId) const
{
    const auto it = m_diffStats.constFind(workspaceId);
    if (it == m_diffStats.constEnd())
        return std::nullopt;
    return *it;
}

void AppStore::setDiffStat(const QUuid& workspaceId, LineTotals totals)
{
    m_diffStats.insert(workspaceId, totals);
    emit diffStatsChanged(workspaceId);
}

void AppStore::setRunLog(const QUuid& workspaceId, QString log)
{
    const auto it = m_runLogs.constFind(workspaceId);
    if (it != m_runLogs.constEnd() && *it == log)
        return;
    m_runLogs.insert(workspaceId, std::move(log));
    emit runLogsChanged(workspaceId);
}

std::optional<QUrl> AppStore::runURL(const QUuid& workspaceId) const
{
    const auto it = m_runURLs.constFind(workspaceId);
    if (it == m_runURLs.constEnd())
        return std::nullopt;
    return *it;
}

void AppStore::setRunURL(const QUuid& workspaceId, std::optional<QUrl> url)
{
    if (runURL(workspaceId) == url)
        return;
    if (url)
        m_runURLs.insert(workspaceId, *url);
    else
        m_runURLs.remove(workspaceId);
    emit runURLsChanged(workspaceId);
}

void AppStore::setRunProcess(const QUuid& workspaceId, std::shared_ptr<StreamingProcess> process)
{
    if (process)
        m_runProcesses.insert(workspaceId, std::move(process));
    else
        m_runProcesses.remove(workspaceId);
    emit runProcessesChanged(workspaceId);
}

void AppStore::setProcess(const QUuid& chatId, std::shared_ptr<StreamingProcess> process)
{
    if (process)
        m_processes.insert(chatId, std::move(process));
    else
        m_processes.remove(chatId);
}

void AppStore::setLastError(std::optional<QString> message)
{
    if (message == m_lastError)
        return;
    m_lastError = std::move(message);
    emit lastErrorChanged();
}

void AppStore::setQueued(const QUuid& chatId, std::optional<QList<QueuedMessage>> messages)
{
    const auto it = m_queued.constFind(chatId);
    const bool present = it != m_queued.constEnd();
    if (!messages) {
        if (!present)
            return;
        m_queued.remove(chatId);
    } else {
        if (present && *it == *messages)
            return;
        m_queued.insert(chatId, std::move(*messages));
    }
    emit queuedChanged(chatId);
}

void AppStore::setDiffComments(const QUuid& workspaceId, QList<DiffComment> comments)
{
    const auto it = m_diffComments.constFind(workspaceId);
    if (it != m_diffComments.constEnd() && *it == comments)
        return;
    m_diffComments.insert(workspaceId, std::move(comments));
    emit diffCommentsChanged(workspaceId);
}

std::optional<QString> AppStore::pendingDraft(const QUuid& chatId) const
{
    const auto it = m_pendingDrafts.constFind(chatId);
    if (it == m_pendingDrafts.constEnd())
        return std::nullopt;
    return *it;
}

void AppStore::setPendingDraft(const QUuid& chatId, std::optional<QString> text)
{
    if (pendingDraft(chatId) == text)
        return;
    if (text)
        m_pendingDrafts.insert(chatId, std::move(*text));
    else
        m_pendingDrafts.remove(chatId);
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

// ---- Selection and marks ------------------------------------------------------------

void AppStore::select(std::optional<QUuid> id)
{
    setSelection(id);
    if (id) {
        setCloudSelection(std::nullopt);
        setUnread(*id, false);
        UserDefaults::standard().setValue(lastSelectionKey, JsonCoding::uuidText(*id));
    }
    updateDockBadge();
}

void AppStore::updateDockBadge()
{
    LauncherBadge::shared().setCount(m_unread.size());
}

void AppStore::bumpChanges(const QUuid& workspaceId)
{
    m_changesVersion[workspaceId] += 1;
    emit changesVersionChanged(workspaceId);
}

void AppStore::setStatus(const QUuid& workspaceId, std::optional<WorkspaceStatus> status)
{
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
    if (updateWorkspace(workspaceId, [](Workspace& w) { w.pinned = !w.pinned.value_or(false); }))
        save();
}

namespace {
QString viewedMark(const FileChange& file)
{
    return QString::number(file.additions) + QLatin1Char('/') + QString::number(file.deletions);
}
} // namespace

bool AppStore::isViewed(const QUuid& workspaceId, const FileChange& file) const
{
    const auto marks = m_viewedFiles.constFind(workspaceId);
    if (marks == m_viewedFiles.constEnd())
        return false;
    const auto mark = marks->constFind(file.path);
    return mark != marks->constEnd() && *mark == viewedMark(file);
}

void AppStore::setViewed(const QUuid& workspaceId, const FileChange& file, bool viewed)
{
    QHash<QString, QString>& marks = m_viewedFiles[workspaceId];
    if (viewed) {
        const QString mark = viewedMark(file);
        if (marks.value(file.path) == mark && marks.contains(file.path))
            return;
        marks.insert(file.path, mark);
    } else if (!marks.remove(file.path)) {
        return;
    }
    emit viewedChanged(workspaceId);
}
