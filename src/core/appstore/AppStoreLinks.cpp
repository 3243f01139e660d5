#include "core/appstore/AppStore.h"

#include "core/appstore/DeepLink.h"

#include <QPointer>

namespace {
const QString notRegistered = QStringLiteral("Add the repository to Quillmere first, then open the link again.");
}

void AppStore::handle(const QString& url)
{
    const std::optional<DeepLink> link = DeepLink::parse(url);
    if (!link || link->scheme != DeepLink::appScheme || !link->host)
        return;
    if (*link->host == QLatin1String("open"))
        openLinkedWorkspace(link->parameter(QStringLiteral("workspace")));
    else if (*link->host == QLatin1String("new"))
        createLinkedWorkspace(*link);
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

QCoro::Task<void> AppStore::createLinkedWorkspace(DeepLink link)
{
    QPointer<AppStore> self(this);
    try {
        const std::optional<QString> value = link.parameter(QStringLiteral("repo"));
        // Looked up afresh after each wait: the list may change meanwhile.
        auto find = [&](bool byName) -> std::optional<Repo> {
            if (!value)
                return std::nullopt;
            for (const Repo& r : std::as_const(m_repos)) {
                if (r.path == *value || (byName && r.name == *value))
                    return r;
            }
            return std::nullopt;
        };

        std::optional<Repo> repo = find(true);
        if (!repo && value && value->startsWith(u'/')) {
            co_await addRepository(*value);
            if (!self)
                co_return;
            // Only the exact top-level folder counts: a subfolder registers its repository
            // but the link still fails.
            repo = find(false);
        }
        if (!repo) {
            setLastError(notRegistered);
            co_return;
        }

        const AgentKind agent =
            link.parameter(QStringLiteral("agent")) == QLatin1String("codex") ? AgentKind::codex : AgentKind::claude;
        std::optional<QString> base = link.parameter(QStringLiteral("base"));
        // An option-like base must never reach git.
        if (base && base->startsWith(u'-'))
            base.reset();

        const std::optional<QUuid> created = co_await newWorkspace(*repo, agent, base, std::nullopt);
        if (!self)
            co_return;
        if (const std::optional<QString> prompt = link.parameter(QStringLiteral("prompt")); created && prompt)
            setPendingDraft(*created, *prompt);
    } catch (...) {
        // A link has no caller to report to; the store's own operations report their failures.
    }
}
