#include "core/appstore/WorkspaceLifecycle.h"

#include "core/agents/WorkspaceEnv.h"
#include "core/appstore/AppStore.h"
#include "core/appstore/ChangeTotals.h"
#include "core/appstore/RunScripts.h"
#include "core/appstore/StoreLog.h"
#include "core/appstore/Turns.h"
#include "core/appstore/WorkspaceNames.h"
#include "core/git/Git.h"
#include "core/git/GitError.h"
#include "core/github/ListItem.h"
#include "core/shell/ChildGroups.h"
#include "core/shell/Shell.h"
#include "core/shell/StreamingProcess.h"
#include "core/terminal/TerminalPool.h"
#include "platform/AppFolders.h"
#include "platform/UserDefaults.h"
#include "shared/text/Text.h"

#include <QFileInfo>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 firstPort = 55000;
constexpr qint64 portBlock = 10;
constexpr qsizetype itemNameLength = 40;
constexpr qsizetype issueBodyLength = 4000;

QString workspaceFolder(const Repo& repo, const QString& name)
{
    return WorkspaceLifecycle::workspacesRoot() + u'/' + repo.name + u'/' + name;
}

// "pr-7-fix-crash-on-start": the slug of the prefix, number and title, cut to 40 characters.
QString itemName(const QString& prefix, const GitHub::ListItem& item)
{
    return Text::prefix(WorkspaceNames::slug(prefix + QString::number(item.number) + u'-' + item.title),
                        itemNameLength);
}

// A record as every new workspace starts; the caller adds what its source says.
Workspace newRecord(const Repo& repo, const QString& name, const QString& branch, const QString& base,
                    const QString& folder, AgentKind agent)
{
    Workspace w;
    w.repoID = repo.id;
    w.name = name;
    w.branch = branch;
    w.baseBranch = base;
    w.path = folder;
    w.agent = agent;
    return w;
}

} // namespace

WorkspaceLifecycle::WorkspaceLifecycle(AppStore& store)
    : m_store(store)
{
}

QString WorkspaceLifecycle::workspacesRoot()
{
    const QString stored = UserDefaults::standard().stringValue(u"workspacesRoot"_s);
    return stored.isEmpty() ? AppFolders::workspaces() : stored;
}

qint64 WorkspaceLifecycle::freePort() const
{
    QSet<qint64> held;
    for (const Workspace& w : m_store.workspaces()) {
        if (!w.archived && w.port)
            held.insert(*w.port);
    }
    qint64 port = firstPort;
    while (held.contains(port))
        port += portBlock;
    return port;
}

// ---- Creation -----------------------------------------------------------------------

QCoro::Task<std::optional<QUuid>> WorkspaceLifecycle::newWorkspace(Repo repo, AgentKind agent,
                                                                  std::optional<QString> base,
                                                                  std::optional<QString> name)
{
    QPointer<AppStore> self(&m_store);
    // A branch or folder an earlier workspace left behind (another home, a record gone)
    // would make git refuse a drawn name that no record holds.
    QSet<QString> branches;
    if (!name) {
        const QStringList listed = co_await Git::branches(repo.path);
        if (!self)
            co_return std::nullopt;
        branches = QSet<QString>(listed.begin(), listed.end());
    }
    QSet<QString> taken;
    for (const Workspace& w : m_store.workspaces()) {
        if (w.repoID == repo.id)
            taken.insert(w.name);
    }
    QString chosen;
    if (name) {
        chosen = WorkspaceNames::slug(*name);
    } else {
        for (;;) {
            chosen = WorkspaceNames::next(taken);
            if (!branches.contains(u"quillmere/"_s + chosen) && !QFileInfo::exists(workspaceFolder(repo, chosen)))
                break;
            taken.insert(chosen);
        }
    }
    const QString baseBranch = base ? *base : repo.defaultBranch;
    const QString folder = workspaceFolder(repo, chosen);
    const QString branch = u"quillmere/"_s + chosen;

    std::optional<QString> failure;
    try {
        co_await Git::addWorktree(repo.path, folder, branch, baseBranch);
    } catch (const GitError& e) {
        failure = e.message();
    }
    if (!self)
        co_return std::nullopt;
    if (failure) {
        m_store.setLastError(u"Couldn't create the workspace: "_s + *failure);
        co_return std::nullopt;
    }

    const Workspace w = newRecord(repo, chosen, branch, baseBranch, folder, agent);
    co_await registerWorkspace(w, repo, CopyNotice::shown);
    co_return w.id;
}

QCoro::Task<void> WorkspaceLifecycle::newWorkspaceFromPR(GitHub::ListItem pr, Repo repo, AgentKind agent)
{
    if (!pr.head)
        co_return;
    QPointer<AppStore> self(&m_store);
    const QString failurePrefix = u"Couldn't check out PR #"_s + QString::number(pr.number) + u": "_s;
    const QString name = itemName(u"pr-"_s, pr);
    const QString folder = workspaceFolder(repo, name);
    const QString branch = pr.crossRepo ? u"quillmere/pr-"_s + QString::number(pr.number) : *pr.head;
    const QString base = pr.base ? *pr.base : repo.defaultBranch;

    std::optional<QString> failure;
    try {
        // A head branch named like an option would change what git does, even a fork's,
        // whose branch here is our own.
        Git::checkRef(*pr.head, u"branch"_s);
        // Stored, the base reaches git later; a refspec or revision expression must not.
        co_await Git::checkBranchName(base, repo.path);
        co_await Git::addPullRequestWorktree(repo.path, folder, pr.number, branch, pr.crossRepo);
    } catch (const GitError& e) {
        failure = e.message();
    }
    if (!self)
        co_return;
    if (failure) {
        m_store.setLastError(failurePrefix + *failure);
        co_return;
    }

    Workspace w = newRecord(repo, name, branch, base, folder, agent);
    // A fork's pull request is not this repository's: its address would not match the branch.
    if (!pr.crossRepo)
        w.prURL = pr.url;
    w.status = WorkspaceStatus::inReview;
    // Reviewing someone's work starts from their files as they are: the ignored files that
    // come along are not announced.
    co_await registerWorkspace(w, repo, CopyNotice::quiet);
}

QCoro::Task<void> WorkspaceLifecycle::newWorkspaceFromIssue(GitHub::ListItem issue, Repo repo, AgentKind agent)
{
    QPointer<AppStore> self(&m_store);
    const std::optional<QString> name = itemName(u"issue-"_s, issue);
    const std::optional<QUuid> id = co_await newWorkspace(repo, agent, std::nullopt, name);
    if (!self || !id)
        co_return;
    const QString draft = u"Resolve GitHub issue #"_s + QString::number(issue.number) + u": "_s + issue.title
                          + u'\n' + issue.url + u"\n\n"_s
                          + Text::prefix(Text::trimWhitespace(issue.body.value_or(QString())), issueBodyLength);
    m_store.setPendingDraft(*id, draft);
    m_store.setStatus(*id, WorkspaceStatus::inProgress);
}

QCoro::Task<void> WorkspaceLifecycle::registerWorkspace(Workspace workspace, Repo repo, CopyNotice notice)
{
    QPointer<AppStore> self(&m_store);
    // The port is chosen, and the record listed and saved, without a suspension in between,
    // so that two creations never share a port.
    workspace.port = freePort();
    QList<Workspace> workspaces = m_store.workspaces();
    workspaces.append(workspace);
    m_store.setWorkspaces(std::move(workspaces));
    m_store.save();
    m_store.select(workspace.id);

    co_await Git::excludeContextFolder(workspace.path);
    const QStringList copied = co_await Git::copyIgnoredFiles(repo.path, workspace.path);
    // Its repository may have been removed meanwhile: nothing is announced or run for it then.
    if (!self || !m_store.workspace(workspace.id))
        co_return;
    if (notice == CopyNotice::shown && !copied.isEmpty()) {
        ChatItem item;
        item.kind = ChatItem::Kind::notice;
        item.text = u"Copied "_s + copied.join(u", "_s) + u" from "_s + repo.name + u'.';
        m_store.append(workspace.id, std::move(item));
    }

    if (!Text::trimWhitespace(repo.setupScript).isEmpty())
        co_await runSetupScript(repo, workspace);
}

QCoro::Task<void> WorkspaceLifecycle::runSetupScript(Repo repo, Workspace workspace)
{
    QPointer<AppStore> self(&m_store);
    ChatItem item;
    item.kind = ChatItem::Kind::tool;
    item.text = u"Setup script"_s;
    item.detail = repo.setupScript;
    const QUuid itemId = m_store.append(workspace.id, std::move(item));
    m_store.setAwaitsResult(workspace.id, itemId, true);

    const ShellResult result = co_await runScript(repo.setupScript, workspace, repo);
    if (!self)
        co_return;

    // By id: the chat may have been cleared or cut meanwhile.
    m_store.update(workspace.id, itemId, [&](ChatItem& done) {
        done.output = Text::trimWhitespace(result.stdout + result.stderr);
        done.failed = !result.succeeded();
    });
    m_store.setAwaitsResult(workspace.id, itemId, false);
    m_store.bumpChanges(workspace.id);
}

QCoro::Task<ShellResult> WorkspaceLifecycle::runScript(QString script, Workspace workspace, Repo repo)
{
    QPointer<AppStore> self(&m_store);
    Environment env = co_await WorkspaceEnv::variables(workspace, repo);
    const QUuid id = workspace.id;
    auto started = std::make_shared<qint64>(0);
    // The store owns this object: while `self` lives, so does `this`.
    Shell::StartedHandler onStarted = [self, this, id, started](qint64 processId) {
        *started = processId;
        if (self)
            m_scripts[id].append(processId);
    };
    QCoro::Task<ShellResult> running =
        Shell::runInLoginShell(std::move(script), workspace.path, std::move(env), std::move(onStarted));
    ShellResult result = co_await std::move(running);
    if (self && *started != 0) {
        QList<qint64>& scripts = m_scripts[id];
        scripts.removeOne(*started);
        if (scripts.isEmpty())
            m_scripts.remove(id);
    }
    co_return result;
}

void WorkspaceLifecycle::stopScripts(const QUuid& workspaceId)
{
    for (const qint64 processId : m_scripts.value(workspaceId))
        ChildGroups::stop(pid_t(processId));
}

void WorkspaceLifecycle::stopAllScripts()
{
    for (const QList<qint64>& scripts : std::as_const(m_scripts)) {
        for (const qint64 processId : scripts)
            ChildGroups::stop(pid_t(processId));
    }
}

// ---- Archive, restore, delete -------------------------------------------------------

QCoro::Task<void> WorkspaceLifecycle::archive(QUuid workspaceId)
{
    QPointer<AppStore> self(&m_store);
    const std::optional<Workspace> found = m_store.workspace(workspaceId);
    if (!found)
        co_return;
    const std::optional<Repo> repo = m_store.repo(found->repoID);
    if (!repo)
        co_return;
    const Workspace w = *found;

    // What runs in the folder now: the agents of its chats, its run script, a setup script.
    QList<pid_t> stopped;
    for (const ChatTab& chat : m_store.chats(w.id)) {
        if (const std::shared_ptr<StreamingProcess> agent = m_store.turns().process(chat.id))
            stopped.append(pid_t(agent->processId()));
    }
    if (const std::shared_ptr<StreamingProcess> run = m_store.runProcess(w.id))
        stopped.append(pid_t(run->processId()));
    for (const qint64 processId : m_scripts.value(w.id))
        stopped.append(pid_t(processId));

    m_store.stop(w.id);
    m_store.runs().stop(w.id);
    TerminalPool::shared().close(w.id);
    // What they write while they wind down belongs in the archive commit, not in a folder
    // about to be removed. The terminate comes after three seconds; a process that ignores
    // that too is not waited for.
    const bool ended = co_await ChildGroups::waitUntilGone(stopped, ChildGroups::terminateDelayMs + 1000);
    if (!self)
        co_return;
    if (!ended)
        qCWarning(lcStore) << "archiving" << w.name << "while some of its stopped processes still run";

    if (!Text::trimWhitespace(repo->archiveScript).isEmpty()) {
        const ShellResult script = co_await runScript(repo->archiveScript, w, *repo);
        if (!self)
            co_return;
        // The script's failure does not hold the archive up; it only leaves a trace.
        if (!script.succeeded())
            qCWarning(lcStore) << "the archive script of" << w.name << "failed:" << script.end;
    }

    // A worktree whose folder is already gone has nothing left to save.
    if (QFileInfo::exists(w.path)) {
        // When git cannot even say what changed (a broken index, say), the folder must
        // not be force-removed as if it were clean.
        std::optional<QString> failure;
        try {
            const QString changes = co_await Git::porcelainStatus(w.path);
            if (!changes.isEmpty())
                co_await Git::commitAll(w.path, u"WIP: "_s + w.name + u" (saved by Quillmere when archiving)"_s);
        } catch (const GitError& e) {
            failure = e.message();
        }
        if (!self)
            co_return;
        if (failure) {
            m_store.setLastError(u"Couldn't save uncommitted changes, so the workspace wasn't archived: "_s
                                 + *failure);
            co_return;
        }
    }

    std::optional<QString> removeFailure;
    try {
        co_await Git::removeWorktree(repo->path, w.path);
    } catch (const GitError& e) {
        removeFailure = e.message();
    }
    if (!self)
        co_return;
    if (removeFailure) {
        m_store.setLastError(u"Couldn't remove the worktree: "_s + *removeFailure);
        co_return;
    }

    if (!m_store.updateWorkspace(w.id, [](Workspace& record) { record.archived = true; }))
        co_return;
    if (m_store.selection() == w.id) {
        const QList<Workspace> active = m_store.activeWorkspaces(*repo);
        m_store.setSelection(active.isEmpty() ? std::nullopt : std::optional<QUuid>(active.first().id));
    }
    m_store.save();
}

QCoro::Task<void> WorkspaceLifecycle::restore(QUuid workspaceId)
{
    QPointer<AppStore> self(&m_store);
    const std::optional<Workspace> w = m_store.workspace(workspaceId);
    if (!w)
        co_return;
    const std::optional<Repo> repo = m_store.repo(w->repoID);
    if (!repo)
        co_return;

    std::optional<QString> failure;
    try {
        co_await Git::checkoutWorktree(repo->path, w->path, w->branch);
    } catch (const GitError& e) {
        failure = e.message();
    }
    if (!self)
        co_return;
    if (failure) {
        m_store.setLastError(u"Couldn't restore: "_s + *failure);
        co_return;
    }

    m_store.updateWorkspace(workspaceId, [](Workspace& record) { record.archived = false; });
    m_store.select(workspaceId);
    m_store.save();
    // Its archive commit and anything done while it was away are changes nobody counted.
    m_store.changeTotals().refresh(workspaceId);
}

void WorkspaceLifecycle::deleteArchived(const QUuid& workspaceId)
{
    if (const std::optional<Workspace> w = m_store.workspace(workspaceId); w && w->extraChats) {
        for (const ChatTab& tab : *w->extraChats) {
            m_store.setTranscript(tab.id, std::nullopt);
            m_store.removeTranscriptFile(tab.id);
        }
    }
    QList<Workspace> workspaces = m_store.workspaces();
    workspaces.removeIf([&](const Workspace& w) { return w.id == workspaceId; });
    m_store.setWorkspaces(std::move(workspaces));
    m_store.setTranscript(workspaceId, std::nullopt);
    m_store.removeTranscriptFile(workspaceId);
    m_store.save();
}
