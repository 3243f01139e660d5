#pragma once

#include "core/appstore/DeepLink.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class AppStore;

// What a link of the application's own scheme does: "open" selects a workspace by name,
// "new" creates one (registering a repository folder first when need be) with an optional
// drafted first message. Other links are ignored. Owned by the store.
class LinkActions {
public:
    explicit LinkActions(AppStore& store);

    // Acts on a link given as the raw text the desktop handed over; "new" runs in a task
    // of its own and this returns at once.
    void handle(const QString& url);

    // The "new" link's creation, which handle() starts and does not wait for.
    QCoro::Task<void> createLinkedWorkspace(DeepLink link);

private:
    void openLinkedWorkspace(const std::optional<QString>& name);

    AppStore& m_store;
};
