#include "shared/websnippet/WebSnippetCoordinator.h"

#include "platform/Launcher.h"
#include "shared/websnippet/SnippetFolder.h"
#include "shared/websnippet/SnippetScheme.h"
#include "shared/websnippet/WebLibs.h"
#include "shared/websnippet/WebLog.h"
#include "shared/webview/WebEngineModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUuid>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

std::chrono::milliseconds g_fileLifetime{10000};

} // namespace

WebSnippetCoordinator::WebSnippetCoordinator(QObject* parent)
    : QObject(parent)
{
}

SnippetEngineView* WebSnippetCoordinator::attach(WebEngineModule& module, QWidget* parent)
{
    // The view can outlive its coordinator while both are torn down: then it stays put.
    const QPointer self(this);
    SnippetEngineView::Events events;
    events.size = [self](const QVariant& body) {
        if (self)
            self->receiveSize(body);
    };
    events.navigate = [self](const QUrl& url, WebNavigation how, bool isMainFrame) {
        return self && self->decideNavigation(url, how, isMainFrame);
    };
    events.newWindow = [self](const QUrl& url, bool userInitiated) {
        if (self)
            self->newWindowRequested(url, userInitiated);
    };
    events.failed = [self] {
        if (self)
            emit self->failed();
    };
    events.drawn = [self](const QString& path, const QString& markup) {
        if (self && self->m_loaded && path == self->m_loadedPath)
            emit self->drawingReported(*self->m_loaded, markup);
    };
    return module.createSnippetView(parent, std::move(events));
}

void WebSnippetCoordinator::load(SnippetEngineView& view, const QString& html, const QString& shown)
{
    if (m_loaded == html)
        return;
    if (WebLibs::folder().isEmpty()) {
        static bool told = false;
        if (!std::exchange(told, true))
            qCWarning(lcWeb) << "the WebLibs folder is missing: formulas and diagrams stay empty";
        return;
    }
    if (!SnippetFolder::ensure())
        return; // not marked as loaded: the next update tries again
    const QString path = QDir(SnippetFolder::path())
                             .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                       + u".html"_s);
    const QString document = u"<!DOCTYPE html><base href=\""_s + SnippetScheme::libsBase()
        + u"\">"_s + (shown.isEmpty() ? html : shown);

    // A new name that nothing reads before the load below, for a page that lives seconds:
    // written in place, without waiting for the disk to confirm it (under load that took
    // tens of ms of the view's first show).
    QFile file(path);
    const QByteArray bytes = document.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)) {
        qCWarning(lcWeb) << "could not write a web snippet page" << path << file.errorString();
        return; // not marked as loaded: the next update tries again
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        qCWarning(lcWeb) << "could not write a web snippet page" << path << file.errorString();
        file.close();
        QFile::remove(path);
        return;
    }
    file.close();
    m_loaded = html;
    emit pageWritten(path);

    const QUrl url = SnippetScheme::pageUrl(QFileInfo(path).fileName());
    m_loadedPath = url.path();
    view.load(url);
    QTimer::singleShot(g_fileLifetime, qApp, [path] {
        if (!QFile::remove(path) && QFile::exists(path))
            qCWarning(lcWeb) << "could not remove the web snippet page" << path;
    });
}

void WebSnippetCoordinator::receiveSize(const QVariant& body)
{
    double value = 0;
    switch (body.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        value = body.toDouble();
        break;
    case QMetaType::QString: {
        const QString name = body.toString();
        if (name == u"NaN"_s)
            value = std::nan("");
        else if (name == u"Infinity"_s)
            value = HUGE_VAL;
        else if (name == u"-Infinity"_s)
            value = -HUGE_VAL;
        else
            return;
        break;
    }
    default:
        return;
    }
    emit heightChanged(clampHeight(value));
}

double WebSnippetCoordinator::clampHeight(double value)
{
    if (std::isnan(value))
        return 24;
    return std::max(std::min(value, 2000.0), 24.0);
}

bool WebSnippetCoordinator::decideNavigation(const QUrl& url, WebNavigation how, bool isMainFrame)
{
    if (how == WebNavigation::linkClicked) {
        // The same window as the engine's own user activation; a scripted click opens
        // nothing, and neither kind moves the snippet.
        if (m_lastInput.isValid() && !m_lastInput.hasExpired(5000))
            openLink(url);
        else
            qCDebug(lcWeb) << "a snippet's link went without a click:" << url.scheme();
        return false;
    }
    // The page's own loads go ahead; the snippet itself never leaves our scheme, as a page
    // elsewhere would be handed the height channel's script too.
    if (isMainFrame && url.scheme() != QLatin1StringView(SnippetScheme::name)) {
        qCDebug(lcWeb) << "refused to move a snippet to" << url.scheme();
        return false;
    }
    return true;
}

void WebSnippetCoordinator::newWindowRequested(const QUrl& url, bool userInitiated)
{
    // No window is made; a link with a target still opens outside.
    if (userInitiated)
        openLink(url);
}

void WebSnippetCoordinator::openLink(const QUrl& url)
{
    if (Launcher::isOpenableUrl(url))
        Launcher::shared().openUrl(url);
}

void WebSnippetCoordinator::setFileLifetime(std::chrono::milliseconds lifetime) { g_fileLifetime = lifetime; }
