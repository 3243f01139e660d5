#include "core/appstore/LinkActions.h"

#include "core/appstore/AppStore.h"
#include "core/appstore/StoreLog.h"
#include "core/failure/Failure.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
const QString notRegistered = u"Add the repository to Quillmere first, then open the link again."_s;
}

LinkActions::LinkActions(AppStore& store)
    : m_store(store)
{
}

void LinkActions::handle(const QString& url)
{
    const std::optional<DeepLink> link = DeepLink::parse(url);
    if (!link || link->scheme != DeepLink::appScheme || !link->host)
        return;
    if (*link->host == u"open")
        openLinkedWorkspace(link->parameter(u"workspace"_s));
    else if (*link->host == u"new")
        createLinkedWorkspace(*link);
}

void LinkActions::openLinkedWorkspace(const std::optional<QString>& name)
{
    if (!name)
        return;
    // Names are unique only within a repository: the first in the list wins.
    for (const Workspace& w : m_store.workspaces()) {
        if (!w.archived && w.name == *name) {
            m_store.select(w.id);
            return;
        }
    }
}

QCoro::Task<void> LinkActions::createLinkedWorkspace(DeepLink link)
{
    QPointer<AppStore> self(&m_store);
    try {
        const std::optional<QString> value = link.parameter(u"repo"_s);
        // Looked up afresh after each wait: the list may change meanwhile.
        auto find = [&](bool byName) -> std::optional<Repo> {
            if (!value)
                return std::nullopt;
            for (const Repo& r : m_store.repos()) {
                if (r.path == *value || (byName && r.name == *value))
                    return r;
            }
            return std::nullopt;
        };

        std::optional<Repo> repo = find(true);
        if (!repo && value && value->startsWith(u'/')) {
            co_await m_store.addRepository(*value);
            if (!self)
                co_return;
            // Only the exact top-level folder counts: a subfolder registers its repository
            // but the link still fails.
            repo = find(false);
        }
        if (!repo) {
            m_store.setLastError(notRegistered);
            co_return;
        }

        const AgentKind agent = link.parameter(u"agent"_s) == u"codex" ? AgentKind::codex : AgentKind::claude;
        std::optional<QString> base = link.parameter(u"base"_s);
        // An option-like base must never reach git.
        if (base && base->startsWith(u'-'))
            base.reset();

        const std::optional<QUuid> created = co_await m_store.newWorkspace(*repo, agent, base, std::nullopt);
        if (!self)
            co_return;
        if (const std::optional<QString> prompt = link.parameter(u"prompt"_s); created && prompt)
            m_store.setPendingDraft(*created, *prompt);
    } catch (...) {
        // A link has no caller to report to; the store's own operations report their failures.
        Failure::log(std::current_exception(), lcStore(), u"a new-workspace link failed"_s);
    }
}
