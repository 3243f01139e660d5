// The agents' install and sign-in states.

#include "core/appstore/AppStore.h"

#include "core/agents/AgentAuth.h"

#include <QPointer>

std::optional<AgentStatus> AppStore::agentStatus(AgentKind agent) const
{
    const auto it = m_statuses.constFind(agent);
    if (it == m_statuses.constEnd())
        return std::nullopt;
    return *it;
}

void AppStore::setAgentStatus(AgentKind agent, AgentStatus status)
{
    const auto it = m_statuses.constFind(agent);
    if (it != m_statuses.constEnd() && *it == status)
        return;
    m_statuses.insert(agent, std::move(status));
    emit statusesChanged(agent);
}

QCoro::Task<> AppStore::refreshStatuses()
{
    QPointer<AppStore> self(this);
    // One after the other, so the first agent's state shows while the second is probed.
    for (AgentKind agent : allCases<AgentKind>()) {
        AgentStatus status = co_await AgentAuth::status(agent);
        if (!self)
            co_return;
        setAgentStatus(agent, std::move(status));
    }
}
