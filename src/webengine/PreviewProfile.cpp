/*
 * Makes two browser profiles on demand and keeps them in globals shared by the process. Both
 * functions return the existing profile if there is one; otherwise they set up a new one, pass it
 * through restrict() and store it. Arguments therefore count only on the call that creates the
 * profile.
 */
#include "webengine/PreviewProfile.h"

#include "webengine/ProfilePolicy.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

using namespace Qt::StringLiterals;

namespace PreviewProfile {

namespace {

QPointer<QWebEngineProfile> g_server;
QPointer<QWebEngineProfile> g_files;

void release()
{
    // A QPointer is null if its profile was never made or is already gone, and deleting null does
    // nothing.
    delete g_server.data();
    delete g_files.data();
}

void restrict(QWebEngineProfile* profile)
{
    ProfilePolicy::restrict(profile);
    static bool registered = false;
    if (!registered) {
        registered = true;
        qAddPostRoutine(release);
    }
}

} // namespace

QWebEngineProfile* server(const QString& storage)
{
    if (g_server)
        return g_server;
    auto* profile = new QWebEngineProfile(u"Preview"_s);
    // With storage "/a/p" the cache goes to "/a/p/Cache"; an empty path keeps the engine's default
    // locations.
    if (!storage.isEmpty()) {
        profile->setPersistentStoragePath(storage);
        profile->setCachePath(QDir(storage).filePath(u"Cache"_s));
    }
    restrict(profile);
    g_server = profile;
    return profile;
}

QWebEngineProfile* files(const QByteArray& scheme, const SnippetSchemeHandler::Open& open)
{
    if (g_files)
        return g_files;
    auto* profile = new QWebEngineProfile(); // no storage name: off the record
    // The profile is the handler's parent, so the two are destroyed together.
    if (!scheme.isEmpty())
        profile->installUrlSchemeHandler(scheme, new SnippetSchemeHandler(open, profile));
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    restrict(profile);
    // PDF files show in a viewer of our own.
    profile->settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    g_files = profile;
    return profile;
}

} // namespace PreviewProfile
