#pragma once

#include <QUuid>

#include <functional>

// The one pool of per-workspace terminals. Core only needs to close a workspace's
// terminal when the workspace is archived; the terminal views live in the interface
// layer, which installs the handler that really closes them. Until it does, closing
// does nothing.
class TerminalPool {
public:
    using CloseHandler = std::function<void(const QUuid& workspaceId)>;

    static TerminalPool& shared();

    // Ends the shell of that workspace's terminal, if there is one, and forgets it, so
    // that the next request starts a new shell. Main thread only.
    void close(const QUuid& workspaceId);

    void setCloseHandler(CloseHandler handler);

private:
    TerminalPool() = default;
    CloseHandler m_close;
};
