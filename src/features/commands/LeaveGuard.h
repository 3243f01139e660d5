#pragma once

#include <QCoroTask>

// A detail view that may hold work the user has not saved. The main window asks it before
// it replaces or closes the view, by whatever route the selection changed.
class LeaveGuard {
public:
    virtual ~LeaveGuard() = default;

    // True when leaving now would drop unsaved work.
    virtual bool holdsUnsavedWork() const = 0;
    // Asks the user; true when the work may be dropped. The view may be gone on return.
    virtual QCoro::Task<bool> confirmLeave() = 0;
};
