#include "shared/websnippet/WebSnippetCoordinator.h"

#include "platform/Launcher.h"
#include "shared/websnippet/SnippetFolder.h"
#include "shared/websnippet/SnippetProfile.h"
#include "shared/websnippet/SnippetScheme.h"
#include "shared/websnippet/SnippetSizeBridge.h"
#include "shared/websnippet/SnippetWebPage.h"
#include "shared/websnippet/WebLog.h"
#include "shared/websnippet/WebLibs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <QUuid>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

std::chrono::milliseconds g_fileLifetime{10000};

// The pages post their height as WebKit pages do; this script gives them that handler and
// forwards the numbers over the web channel. JSON has no NaN or infinities, so those
// travel as their names instead of turning into null.
const char kShim[] = R"JS(
;(function () {
  'use strict';
  var bridge = null, queue = [];
  function post(value) {
    if (typeof value !== 'number') return;
    var body = isFinite(value) ? value : String(value);
    if (bridge) bridge.report(body); else queue.push(body);
  }
  window.webkit = { messageHandlers: { size: { postMessage: post } } };
  // A diagram can finish rendering before the page's last script has defined report();
  // until then this stands in (an assignable property, so the page's own const wins).
  window.report = function () { post(document.documentElement.scrollHeight); };
  function connect() {
    if (!(window.qt && window.qt.webChannelTransport)) { setTimeout(connect, 5); return; }
    new QWebChannel(window.qt.webChannelTransport, function (channel) {
      bridge = channel.objects.quillmereSize;
      queue.splice(0).forEach(function (body) { bridge.report(body); });
    });
  }
  connect();
})();
)JS";

QString injectedScript()
{
    static const QString script = [] {
        QFile channel(u":/qtwebchannel/qwebchannel.js"_s);
        if (!channel.open(QIODevice::ReadOnly))
            qCWarning(lcWeb) << "the web channel script is missing; snippets will not report their height";
        // Wrapped in a function so that QWebChannel does not become a global of the page.
        return u"(function () {\n"_s + QString::fromUtf8(channel.readAll())
            + QString::fromLatin1(kShim) + u"\n})();"_s;
    }();
    return script;
}

} // namespace

WebSnippetCoordinator::WebSnippetCoordinator(QObject* parent)
    : QObject(parent)
{
}

void WebSnippetCoordinator::attach(QWebEngineView* view)
{
    auto* page = new SnippetWebPage(
        SnippetProfile::shared(),
        // The page can outlive its coordinator while the view is torn down: then it stays put.
        [self = QPointer(this)](const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
            return self && self->decideNavigation(url, type, isMainFrame);
        },
        view);
    connect(page, &QWebEnginePage::newWindowRequested, this, &WebSnippetCoordinator::newWindowRequested);

    m_bridge = new SnippetSizeBridge(this);
    connect(m_bridge, &SnippetSizeBridge::reported, this, &WebSnippetCoordinator::receiveSize);
    auto* channel = new QWebChannel(page);
    channel->registerObject(u"quillmereSize"_s, m_bridge);
    page->setWebChannel(channel, QWebEngineScript::MainWorld);

    QWebEngineScript script;
    script.setName(u"quillmere-size"_s);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(injectedScript());
    page->scripts().insert(script);

    view->setPage(page);
}

void WebSnippetCoordinator::load(QWebEngineView* view, const QString& html)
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
        + u"\">"_s + html;

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(document.toUtf8()) < 0 || !file.commit()) {
        qCWarning(lcWeb) << "could not write a web snippet page" << path << file.errorString();
        return; // not marked as loaded: the next update tries again
    }
    m_loaded = html;
    emit pageWritten(path);

    view->load(SnippetScheme::pageUrl(QFileInfo(path).fileName()));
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

bool WebSnippetCoordinator::decideNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool)
{
    if (type != QWebEnginePage::NavigationTypeLinkClicked)
        return true;
    // The same window as the engine's own user activation.
    if (!m_lastInput.isValid() || m_lastInput.hasExpired(5000))
        return true;
    openLink(url);
    return false;
}

void WebSnippetCoordinator::newWindowRequested(QWebEngineNewWindowRequest& request)
{
    // Not accepted, so no window is made; a link with a target still opens outside.
    if (request.isUserInitiated())
        openLink(request.requestedUrl());
}

void WebSnippetCoordinator::openLink(const QUrl& url)
{
    if (Launcher::isOpenableUrl(url))
        Launcher::shared().openUrl(url);
}

void WebSnippetCoordinator::setFileLifetime(std::chrono::milliseconds lifetime) { g_fileLifetime = lifetime; }
