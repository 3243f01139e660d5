#pragma once

#include "StoreFixture.h"

#include "core/appstore/AppStore.h"

#include <QCoreApplication>

// A store whose marks a test sets directly (running turns, unread, probe results), as the
// turns and probes would.
class SidebarStore : public AppStore {
public:
    using AppStore::setAgentStatus;
    using AppStore::setRunning;
    using AppStore::setRunProcess;
    using AppStore::setUnread;
};
