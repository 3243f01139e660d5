// Adding, cloning, updating and removing repositories.

#include "core/appstore/AppStore.h"

#include "core/git/Git.h"
#include "core/shell/Shell.h"
#include "platform/UserDefaults.h"
#include "shared/models/Text.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The name a folder is known by in messages: its last path component.
QString folderName(const QString& folder)
{
    const QString cleaned = QDir::cleanPath(folder);
    if (cleaned == QStringLiteral("/"))
        return cleaned;
    return cleaned.mid(cleaned.lastIndexOf(u'/') + 1);
}

// The last path component of the address (trailing slashes ignored) with every ".git" removed.
QString cloneName(const QString& address)
{
    QString trimmed = address;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    QString name = trimmed == QStringLiteral("/") ? trimmed : trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
    name.remove(QStringLiteral(".git"));
    return name;
}

} // namespace

QCoro::Task<void> AppStore::addRepository(QString folder)
{
    const std::optional<QString> top = co_await Git::topLevel(folder);
    if (!top || top->isEmpty()) {
        setLastError(folderName(folder)
                     + QStringLiteral(" isn't a git repository. Run git init there, or clone one first."));
        co_return;
    }

    for (const Repo& registered : std::as_const(m_repos)) {
        if (registered.path != *top)
            continue;
        // Plainly shown, not selected: the remembered selection and the marks stay.
        const QList<Workspace> active = activeWorkspaces(registered);
        setSelection(active.isEmpty() ? std::nullopt : std::optional<QUuid>(active.first().id));
        co_return;
    }

    const QString defaultBranch = co_await Git::defaultBranch(*top);
    // Another add of the same folder may have finished while git answered.
    for (const Repo& registered : std::as_const(m_repos)) {
        if (registered.path == *top)
            co_return;
    }
    Repo repo;
    repo.name = folderName(*top);
    repo.path = *top;
    repo.defaultBranch = defaultBranch;
    QList<Repo> repos = m_repos;
    repos.append(repo);
    setRepos(std::move(repos));
    save();

    const AgentKind agent =
        UserDefaults::standard().stringValue(QStringLiteral("defaultAgent")) == QStringLiteral("codex")
            ? AgentKind::codex
            : AgentKind::claude;
    co_await newWorkspace(repo, agent);
}

QCoro::Task<void> AppStore::cloneRepository(QString address)
{
    const QString name = cloneName(address);
    // "." and ".." would name the clone folder itself or its parent, "/" the clone folder.
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")
        || name == QStringLiteral("/")) {
        setLastError(QStringLiteral("That doesn't look like a repository URL."));
        co_return;
    }
    const QString destination = QDir::homePath() + QStringLiteral("/Quillmere/repos/") + name;

    if (!QFileInfo::exists(destination) && !QFileInfo(destination).isSymLink()) {
        QDir().mkpath(QFileInfo(destination).path());
        // "--" keeps an address that begins with "-" from being read as an option.
        QStringList arguments{QStringLiteral("clone"), QStringLiteral("--quiet"), QStringLiteral("--"), address,
                              destination};
        const ShellResult result = co_await Shell::run(QStringLiteral("git"), std::move(arguments));
        if (result.status != 0) {
            setLastError(QStringLiteral("Couldn't clone: ") + Text::trimWhitespace(result.stderr));
            co_return;
        }
    }
    co_await addRepository(destination);
}

void AppStore::updateRepo(const Repo& repo)
{
    QList<Repo> repos = m_repos;
    for (Repo& r : repos) {
        if (r.id != repo.id)
            continue;
        r = repo;
        setRepos(std::move(repos));
        save();
        return;
    }
}

void AppStore::removeRepository(const Repo& repo)
{
    QList<Workspace> kept;
    for (const Workspace& w : std::as_const(m_workspaces)) {
        if (w.repoID != repo.id) {
            kept.append(w);
            continue;
        }
        stop(w.id);
        // A dev server of a workspace that is no longer listed could not be stopped anymore.
        if (const std::shared_ptr<StreamingProcess> run = runProcess(w.id))
            stopProcess(run);
    }
    setWorkspaces(std::move(kept));
    QList<Repo> repos = m_repos;
    repos.removeIf([&](const Repo& r) { return r.id == repo.id; });
    setRepos(std::move(repos));
    if (m_selection && !workspace(m_selection))
        setSelection(std::nullopt);
    save();
}
