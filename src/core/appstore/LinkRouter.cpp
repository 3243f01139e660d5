/*
 * Sends a link either to the sign-in handler, when its scheme is the bundle identifier in any
 * case, or to the store.
 */
#include "core/appstore/LinkRouter.h"

#include "core/appstore/AppStore.h"
#include "core/appstore/DeepLink.h"
#include "shared/cloud/CloudConfig.h"

LinkRouter::LinkRouter(AppStore& store, SignInHandler signIn)
    : m_store(store)
    , m_signIn(std::move(signIn))
{
}

bool LinkRouter::isSignInRedirect(const QString& url)
{
    const std::optional<QString> scheme = DeepLink::schemeOf(url);
    return scheme && scheme->compare(QLatin1StringView(CloudConfig::bundleIdentifier), Qt::CaseInsensitive) == 0;
}

void LinkRouter::route(const QString& url) const
{
    if (isSignInRedirect(url)) {
        // Without a handler the redirect is dropped here; it does not go on to the store.
        if (m_signIn)
            m_signIn(url);
        return;
    }
    m_store.handle(url);
}

void LinkRouter::route(const QStringList& urls) const
{
    for (const QString& url : urls)
        route(url);
}
