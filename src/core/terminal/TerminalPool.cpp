/*
 * Holds the one shared pool, which passes each close request to the installed handler.
 */
#include "core/terminal/TerminalPool.h"

TerminalPool& TerminalPool::shared()
{
    static TerminalPool pool;
    return pool;
}

void TerminalPool::close(const QUuid& workspaceId)
{
    if (m_close)
        m_close(workspaceId);
}

void TerminalPool::setCloseHandler(CloseHandler handler)
{
    m_close = std::move(handler);
}
