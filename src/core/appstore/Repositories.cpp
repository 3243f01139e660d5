#include "core/appstore/Repositories.h"

#include "core/appstore/AppStore.h"
#include "core/appstore/RunScripts.h"
#include "core/appstore/StoreLog.h"
#include "core/git/Git.h"
#include "core/git/GitError.h"
#include "platform/AppFolders.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// The name a folder is known by in messages: its last path component.
QString folderName(const QString& folder)
{
    const QString cleaned = QDir::cleanPath(folder);
    if (cleaned == u"/")
        return cleaned;
    return cleaned.mid(cleaned.lastIndexOf(u'/') + 1);
}

// The last path component of the address (trailing slashes ignored) with every ".git" removed.
QString cloneName(const QString& address)
{
    QString trimmed = address;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    QString name = trimmed == u"/" ? trimmed : trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
    name.remove(u".git"_s);
    return name;
}

} // namespace

Repositories::Repositories(AppStore& store)
    : m_store(store)
{
}

QCoro::Task<void> Repositories::add(QString folder)
{
    QPointer<AppStore> self(&m_store);
    const std::optional<QString> top = co_await Git::topLevel(folder);
    if (!self)
        co_return;
    if (!top || top->isEmpty()) {
        m_store.setLastError(folderName(folder) + u" isn't a git repository. Run git init there, or clone one first."_s);
        co_return;
    }

    for (const Repo& registered : m_store.repos()) {
        if (registered.path != *top)
            continue;
        // Plainly shown, not selected: the remembered selection and the marks stay.
        const QList<Workspace> active = m_store.activeWorkspaces(registered);
        m_store.setSelection(active.isEmpty() ? std::nullopt : std::optional<QUuid>(active.first().id));
        co_return;
    }

    const QString defaultBranch = co_await Git::defaultBranch(*top);
    if (!self)
        co_return;
    // Another add of the same folder may have finished while git answered.
    for (const Repo& registered : m_store.repos()) {
        if (registered.path == *top)
            co_return;
    }
    Repo repo;
    repo.name = folderName(*top);
    repo.path = *top;
    repo.defaultBranch = defaultBranch;
    QList<Repo> repos = m_store.repos();
    repos.append(repo);
    m_store.setRepos(std::move(repos));
    m_store.save();

    const AgentKind agent = UserDefaults::standard().stringValue(u"defaultAgent"_s) == u"codex"
                                ? AgentKind::codex
                                : AgentKind::claude;
    co_await m_store.newWorkspace(repo, agent);
}

QCoro::Task<void> Repositories::clone(QString address)
{
    QPointer<AppStore> self(&m_store);
    const QString name = cloneName(address);
    // "." and ".." would name the clone folder itself or its parent, "/" the clone folder.
    if (name.isEmpty() || name == u"." || name == u".." || name == u"/") {
        m_store.setLastError(u"That doesn't look like a repository URL."_s);
        co_return;
    }
    const QString destination = AppFolders::repos() + u'/' + name;

    if (!QFileInfo::exists(destination) && !QFileInfo(destination).isSymLink()) {
        // A folder that cannot be made shows through git's own failure to clone into it.
        if (!QDir().mkpath(QFileInfo(destination).path()))
            qCWarning(lcStore) << "could not create" << QFileInfo(destination).path();
        std::optional<QString> failure;
        try {
            co_await Git::clone(address, destination);
        } catch (const GitError& e) {
            failure = e.message();
        }
        if (!self)
            co_return;
        if (failure) {
            m_store.setLastError(u"Couldn't clone: "_s + *failure);
            co_return;
        }
    }
    co_await add(destination);
}

void Repositories::update(const Repo& repo)
{
    QList<Repo> repos = m_store.repos();
    for (Repo& r : repos) {
        if (r.id != repo.id)
            continue;
        r = repo;
        m_store.setRepos(std::move(repos));
        m_store.save();
        return;
    }
}

void Repositories::remove(const Repo& repo)
{
    QList<Workspace> kept;
    for (const Workspace& w : m_store.workspaces()) {
        if (w.repoID != repo.id) {
            kept.append(w);
            continue;
        }
        m_store.stop(w.id);
        // A dev server of a workspace that is no longer listed could not be stopped anymore.
        m_store.runs().stop(w.id);
    }
    m_store.setWorkspaces(std::move(kept));
    QList<Repo> repos = m_store.repos();
    repos.removeIf([&](const Repo& r) { return r.id == repo.id; });
    m_store.setRepos(std::move(repos));
    if (m_store.selection() && !m_store.workspace(m_store.selection()))
        m_store.setSelection(std::nullopt);
    m_store.save();
}
