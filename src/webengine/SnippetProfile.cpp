#include "webengine/SnippetProfile.h"

#include "webengine/ProfilePolicy.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace SnippetProfile {

namespace {
QPointer<QWebEngineProfile> g_profile;

void release()
{
    // Before the engine itself shuts down (post routines run last-added first).
    delete g_profile.data();
}
} // namespace

QWebEngineProfile* shared(const QByteArray& scheme, const SnippetSchemeHandler::Resolve& resolve)
{
    if (g_profile)
        return g_profile;
    auto* profile = new QWebEngineProfile(); // no storage name: off the record
    profile->installUrlSchemeHandler(scheme, new SnippetSchemeHandler(SnippetSchemeHandler::byPath(resolve), profile));
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    ProfilePolicy::restrict(profile);
    // Snippets are self-contained pages sized by their content.
    QWebEngineSettings* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    g_profile = profile;
    qAddPostRoutine(release);
    return profile;
}

} // namespace SnippetProfile
