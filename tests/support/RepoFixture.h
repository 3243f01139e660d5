#pragma once

// A store over a real repository whose origin is a bare repository beside it, with the
// workspaces made in a folder of the test's own.

#include "GitFixture.h"
#include "StoreFixture.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace RepoFixture {

struct Setup {
    std::unique_ptr<QTemporaryDir> dir;
    QString root;
    QString repoPath;
    Repo repo;

    QString path(const QString& name) const { return root + u'/' + name; }
    QString workspacesRoot() const
    {
        using namespace Qt::StringLiterals;
        return root + u"/ws"_s;
    }
};

// A fresh support folder, a repository "repo" on main pushed to "origin.git", and the
// workspaces root under the same temporary folder. The repository is registered in
// state.json (without workspaces) unless `registered` is false.
inline Setup make(const QMap<QString, QByteArray>& files = {}, bool registered = true)
{
    using namespace Qt::StringLiterals;
    StoreFixture::reset();
    UserDefaults::standard().remove(u"defaultAgent"_s);
    Setup s;
    s.dir = std::make_unique<QTemporaryDir>();
    s.root = s.dir->path();
    s.repoPath = GitFixture::makeRepo(s.root, files);
    UserDefaults::standard().setValue(u"workspacesRoot"_s, s.workspacesRoot());
    s.repo.name = u"repo"_s;
    s.repo.path = s.repoPath;
    s.repo.defaultBranch = u"main"_s;
    if (registered)
        StoreFixture::writeState({s.repo}, {});
    return s;
}

inline void wait(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

template <typename T>
T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

inline QString lastError(const AppStore& store) { return store.lastError().value_or(QString()); }

} // namespace RepoFixture
