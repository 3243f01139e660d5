#include "core/appstore/AppStore.h"

#include "core/appstore/DeepLink.h"

void AppStore::handle(const QString& url)
{
    const std::optional<DeepLink> link = DeepLink::parse(url);
    if (!link || link->scheme != DeepLink::appScheme || !link->host)
        return;
    if (*link->host == QLatin1String("open"))
        openLinkedWorkspace(link->parameter(QStringLiteral("workspace")));
}

void AppStore::openLinkedWorkspace(const std::optional<QString>& name)
{
    if (!name)
        return;
    // Names are unique only within a repository: the first in the list wins.
    for (const Workspace& w : std::as_const(m_workspaces)) {
        if (!w.archived && w.name == *name) {
            select(w.id);
            return;
        }
    }
}
