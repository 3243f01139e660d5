/*
 * Makes an in-memory web profile on first use and hands that same one to later callers until the
 * application ends.
 */
#include "webengine/BrowserProfile.h"

#include "webengine/ProfilePolicy.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineProfile>

namespace BrowserProfile {

namespace {
QPointer<QWebEngineProfile> g_profile;

void release() { delete g_profile.data(); }
} // namespace

QWebEngineProfile* shared()
{
    if (g_profile)
        return g_profile;
    auto* profile = new QWebEngineProfile(); // no storage name: off the record
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    ProfilePolicy::restrict(profile);
    g_profile = profile;
    // The profile has no parent, so this routine deletes it as the application object goes down.
    qAddPostRoutine(release);
    return profile;
}

} // namespace BrowserProfile
