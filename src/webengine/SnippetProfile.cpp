#include "webengine/SnippetProfile.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineDownloadRequest>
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
    profile->installUrlSchemeHandler(scheme, new SnippetSchemeHandler(resolve, profile));
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);

    QWebEngineSettings* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);

    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });
    g_profile = profile;
    qAddPostRoutine(release);
    return profile;
}

} // namespace SnippetProfile
