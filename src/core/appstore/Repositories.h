#pragma once

#include "shared/models/Repo.h"

#include <QCoroTask>
#include <QString>

class AppStore;

// The repositories the user registered: adding a local folder (with its first workspace),
// cloning, replacing a repository's settings and forgetting one. Failures go to the
// store's lastError(); nothing here throws. Owned by the store.
class Repositories {
public:
    explicit Repositories(AppStore& store);

    // Registers the repository holding `folder` and creates its first workspace; a folder
    // of a registered repository selects that repository's first active workspace.
    QCoro::Task<void> add(QString folder);
    // Clones into ~/Quillmere/repos/<name> (or takes what is there) and adds it.
    QCoro::Task<void> clone(QString address);
    // Replaces the registered repository with the same id; nothing when there is none.
    void update(const Repo& repo);
    // Stops and forgets the repository's workspaces and the repository; nothing on disk changes.
    void remove(const Repo& repo);

private:
    AppStore& m_store;
};
