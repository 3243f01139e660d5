// Creating workspaces: from a branch, from a pull request, from an issue.

#include "core/appstore/AppStore.h"

#include "core/agents/WorkspaceEnv.h"
#include "core/appstore/WorkspaceNames.h"
#include "core/git/Git.h"
#include "core/github/ListItem.h"
#include "core/shell/Shell.h"
#include "platform/UserDefaults.h"
#include "shared/models/Text.h"

#include <QDir>

namespace {

constexpr qint64 firstPort = 55000;
// Ports are handed out ten apart, 55000, 55010 and so on, which leaves nine numbers between one
// workspace's port and the next.
constexpr qint64 portBlock = 10;
constexpr qsizetype itemNameLength = 40;
constexpr qsizetype issueBodyLength = 4000;

// Grouped by repository name, so two repositories with different names can each have a workspace
// of the same name.
QString workspaceFolder(const Repo& repo, const QString& name)
{
    return AppStore::workspacesRoot() + u'/' + repo.name + u'/' + name;
}

// "pr-7-fix-crash-on-start": the slug of the prefix, number and title, cut to 40 characters.
QString itemName(const QString& prefix, const GitHub::ListItem& item)
{
    return Text::prefix(WorkspaceNames::slug(prefix + QString::number(item.number) + u'-' + item.title),
                        itemNameLength);
}

} // namespace

QString AppStore::workspacesRoot()
{
    // Read at each call, so a changed setting applies to workspaces created afterwards. Existing
    // ones keep the path stored in their record.
    const QString stored = UserDefaults::standard().stringValue(QStringLiteral("workspacesRoot"));
    if (!stored.isEmpty())
        return stored;
    return QDir::homePath() + QStringLiteral("/Quillmere/workspaces");
}

// Gives the lowest port in steps of ten that no listed workspace holds: with 55000 and 55020 held
// it returns 55010. Archived workspaces give theirs back. Only the records are consulted, not
// whether another program is listening, and a result is reserved only once its workspace is in the
// list.
qint64 AppStore::freePort() const
{
    QSet<qint64> held;
    for (const Workspace& w : m_workspaces) {
        if (!w.archived && w.port)
            held.insert(*w.port);
    }
    qint64 port = firstPort;
    while (held.contains(port))
        port += portBlock;
    return port;
}

// Creates the worktree first and the record second, so a failed git call leaves no workspace
// behind, only the last error and an empty result. Without a base it starts from the repository's
// default branch, and without a name it picks an unused one. The id is returned only after file
// copying and the setup script are done.
QCoro::Task<std::optional<QUuid>> AppStore::newWorkspace(Repo repo, AgentKind agent, std::optional<QString> base,
                                                         std::optional<QString> name)
{
    // Archived workspaces count too. The set matters only for a generated name; a given one is
    // just turned into a slug.
    QSet<QString> taken;
    for (const Workspace& w : std::as_const(m_workspaces)) {
        if (w.repoID == repo.id)
            taken.insert(w.name);
    }
    const QString chosen = name ? WorkspaceNames::slug(*name) : WorkspaceNames::next(taken);
    const QString baseBranch = base ? *base : repo.defaultBranch;
    const QString folder = workspaceFolder(repo, chosen);
    // Folder and branch come from the same slug: the name "issue-12-fix-crash" gives the branch
    // "quillmere/issue-12-fix-crash".
    const QString branch = QStringLiteral("quillmere/") + chosen;

    std::optional<QString> failure;
    try {
        co_await Git::addWorktree(repo.path, folder, branch, baseBranch);
    } catch (const GitError& e) {
        failure = e.message();
    }
    if (failure) {
        setLastError(QStringLiteral("Couldn't create the workspace: ") + *failure);
        co_return std::nullopt;
    }

    Workspace w;
    w.repoID = repo.id;
    w.name = chosen;
    w.branch = branch;
    w.baseBranch = baseBranch;
    w.path = folder;
    w.agent = agent;
    // The port is chosen, and the record listed and saved, without a suspension in between,
    // so that two creations never share a port.
    w.port = freePort();
    QList<Workspace> workspaces = m_workspaces;
    workspaces.append(w);
    setWorkspaces(std::move(workspaces));
    save();
    // Selected before the slower steps below, so the user can watch the copy notice and the setup
    // script's item arrive.
    select(w.id);

    co_await Git::excludeContextFolder(folder);
    // A new worktree has only the files git tracks, so ignored ones are brought over from the main
    // folder, and the notice names them.
    const QStringList copied = co_await Git::copyIgnoredFiles(repo.path, folder);
    if (!copied.isEmpty()) {
        ChatItem notice;
        notice.kind = ChatItem::Kind::notice;
        notice.text = QStringLiteral("Copied ") + copied.join(QStringLiteral(", ")) + QStringLiteral(" from ")
                      + repo.name + u'.';
        transcriptAppend(w.id, std::move(notice));
        persistTranscript(w.id);
    }

    // A script of nothing but whitespace counts as none and leaves no item in the transcript.
    if (!Text::trimWhitespace(repo.setupScript).isEmpty())
        co_await runSetupScript(repo, w);
    co_return w.id;
}

// Puts an item without output into the transcript first, so the script is visible while it runs,
// and fills in the result when it ends. A failing script only marks that item as failed; the
// workspace stays.
QCoro::Task<void> AppStore::runSetupScript(Repo repo, Workspace workspace)
{
    ChatItem item;
    item.kind = ChatItem::Kind::tool;
    item.text = QStringLiteral("Setup script");
    item.detail = repo.setupScript;
    // Kept because the item is moved away on the next line and has to be found again after the
    // script.
    const QUuid itemId = item.id;
    transcriptAppend(workspace.id, std::move(item));
    persistTranscript(workspace.id);

    Shell::Environment env = co_await WorkspaceEnv::variables(workspace, repo);
    const ShellResult result = co_await Shell::zsh(repo.setupScript, workspace.path, std::move(env));

    // Look the item up again: the chat may have been cleared or cut meanwhile.
    const QList<ChatItem> items = transcript(workspace.id);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).id != itemId)
            continue;
        ChatItem done = items.at(i);
        // The two streams are captured separately, so all error output follows all normal output,
        // whatever order they were written in.
        done.output = Text::trimWhitespace(result.stdout + result.stderr);
        done.failed = result.status != 0;
        transcriptReplace(workspace.id, int(i), std::move(done));
        persistTranscript(workspace.id);
        break;
    }
    // Runs even if the item is gone, because the script may have changed files all the same.
    bumpChanges(workspace.id);
}

// Checks out a pull request's existing head instead of starting a new branch, so it makes its own
// worktree rather than calling newWorkspace. A request without a head is ignored silently; other
// failures carry the request's number in the error. The record follows only after git has
// succeeded.
QCoro::Task<void> AppStore::newWorkspaceFromPR(GitHub::ListItem pr, Repo repo, AgentKind agent)
{
    if (!pr.head)
        co_return;
    const QString number = QString::number(pr.number);
    const QString failurePrefix = QStringLiteral("Couldn't check out PR #") + number + QStringLiteral(": ");
    const QString head = *pr.head;
    // A head branch named like an option would change what git does.
    try {
        Git::checkRef(head, QStringLiteral("branch"));
    } catch (const GitError& e) {
        setLastError(failurePrefix + e.message());
        co_return;
    }

    const QString name = itemName(QStringLiteral("pr-"), pr);
    const QString folder = workspaceFolder(repo, name);
    QString branch;
    ShellResult added;
    // A fork's branch does not exist on origin, but GitHub offers its commits there as a pull ref.
    // Request 7 is fetched as "pull/7/head" into the local branch "quillmere/pr-7", a name that
    // cannot collide with a local branch called like the fork's.
    if (pr.crossRepo) {
        branch = QStringLiteral("quillmere/pr-") + number;
        QStringList fetch{QStringLiteral("fetch"), QStringLiteral("--quiet"), QStringLiteral("origin"),
                          QStringLiteral("pull/") + number + QStringLiteral("/head:") + branch};
        // The result is not looked at. If the fetch brought no branch, the worktree command below
        // fails and its message is shown.
        co_await Git::git(std::move(fetch), repo.path);
        // Everything after "--end-of-options" is taken as a plain argument, even if it begins with
        // a dash.
        QStringList add{QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("--quiet"),
                        QStringLiteral("--end-of-options"), folder, branch};
        added = co_await Git::git(std::move(add), repo.path);
    } else {
        branch = head;
        // The full "refs/heads/" path matches local branches only, so a tag or remote branch of
        // the same name does not count. The answer decides between reusing a branch and creating
        // one.
        QStringList verify{QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                           QStringLiteral("refs/heads/") + head};
        const ShellResult local = co_await Git::git(std::move(verify), repo.path);
        // Brings origin's copy of the branch up to date, which is the starting point when there is
        // no local branch yet.
        QStringList fetch{QStringLiteral("fetch"), QStringLiteral("--quiet"), QStringLiteral("origin"), head};
        co_await Git::git(std::move(fetch), repo.path);
        QStringList add;
        if (local.status == 0) {
            // The fetch does not move the local branch: the worktree takes it as it is.
            add = QStringList{QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("--quiet"),
                              QStringLiteral("--end-of-options"), folder, head};
        } else {
            // No local branch yet: one is created under the same name from origin's and set to
            // track it, so later pulls know their source.
            add = QStringList{QStringLiteral("worktree"),
                              QStringLiteral("add"),
                              QStringLiteral("--quiet"),
                              QStringLiteral("--track"),
                              QStringLiteral("-b"),
                              head,
                              QStringLiteral("--end-of-options"),
                              folder,
                              QStringLiteral("origin/") + head};
        }
        added = co_await Git::git(std::move(add), repo.path);
    }
    if (added.status != 0) {
        setLastError(failurePrefix + Text::trimWhitespace(added.stderr));
        co_return;
    }

    Workspace w;
    w.repoID = repo.id;
    w.name = name;
    w.branch = branch;
    // Changes are compared with the request's own target branch where it is known, which need not
    // be the repository's default.
    w.baseBranch = pr.base ? *pr.base : repo.defaultBranch;
    w.path = folder;
    w.agent = agent;
    // A fork's pull request is not this repository's: its address would not match the branch.
    if (!pr.crossRepo)
        w.prURL = pr.url;
    w.status = WorkspaceStatus::inReview;
    // As in newWorkspace, nothing suspends between choosing the port and listing the record, so no
    // other creation can take the same port.
    w.port = freePort();
    QList<Workspace> workspaces = m_workspaces;
    workspaces.append(w);
    setWorkspaces(std::move(workspaces));
    save();
    select(w.id);

    co_await Git::excludeContextFolder(folder);
    co_await Git::copyIgnoredFiles(repo.path, folder);
    if (!Text::trimWhitespace(repo.setupScript).isEmpty())
        co_await runSetupScript(repo, w);
}

QCoro::Task<void> AppStore::newWorkspaceFromIssue(GitHub::ListItem issue, Repo repo, AgentKind agent)
{
    // Issue 12 titled "Fix crash" gives "issue-12-fix-crash". The name is passed on, so
    // newWorkspace does not generate one.
    const std::optional<QString> name = itemName(QStringLiteral("issue-"), issue);
    const std::optional<QUuid> id = co_await newWorkspace(repo, agent, std::nullopt, name);
    // newWorkspace has already set the error, so nothing is added here.
    if (!id)
        co_return;
    // The body is trimmed before it is cut, so leading blank lines do not use up the 4000
    // characters. An issue without a body leaves just the title and address.
    const QString draft = QStringLiteral("Resolve GitHub issue #") + QString::number(issue.number)
                          + QStringLiteral(": ") + issue.title + u'\n' + issue.url + QStringLiteral("\n\n")
                          + Text::prefix(Text::trimWhitespace(issue.body.value_or(QString())), issueBodyLength);
    // Stored as a draft, not sent, so no turn starts here. It is set only after newWorkspace has
    // finished, including its setup script.
    setPendingDraft(*id, draft);
    setStatus(*id, WorkspaceStatus::inProgress);
}
