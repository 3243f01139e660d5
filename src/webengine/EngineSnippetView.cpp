#include "webengine/EngineSnippetView.h"

#include "webengine/EngineLog.h"
#include "webengine/EngineSurface.h"
#include "webengine/GuardedWebPage.h"
#include "webengine/SnippetSizeBridge.h"

#include <QFile>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

using namespace Qt::StringLiterals;

namespace {

// The pages post their height as WebKit pages do; this script gives them that handler and
// forwards the numbers over the web channel. JSON has no NaN or infinities, so those
// travel as their names instead of turning into null. With each height it also sends a
// drawn diagram's markup when that is new, so that the same diagram need not be drawn again.
const char kShim[] = R"JS(
;(function () {
  'use strict';
  var bridge = null, queue = [], drawing = '';
  function send(call) { if (bridge) call(bridge); else queue.push(call); }
  function post(value) {
    if (typeof value !== 'number') return;
    var body = isFinite(value) ? value : String(value);
    // The drawing first: a holder that has the height may be done with the page.
    var svg = document.querySelector('.mermaid[data-processed] > svg');
    if (svg && svg.outerHTML !== drawing) {
      var markup = drawing = svg.outerHTML, path = location.pathname;
      send(function (b) { b.drawn(path, markup); });
    }
    send(function (b) { b.report(body); });
  }
  window.webkit = { messageHandlers: { size: { postMessage: post } } };
  // A diagram can finish rendering before the page's last script has defined report();
  // until then this stands in (an assignable property, so the page's own const wins).
  window.report = function () { post(document.documentElement.scrollHeight); };
  function connect() {
    if (!(window.qt && window.qt.webChannelTransport)) { setTimeout(connect, 5); return; }
    new QWebChannel(window.qt.webChannelTransport, function (channel) {
      bridge = channel.objects.quillmereSize;
      queue.splice(0).forEach(function (call) { call(bridge); });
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
            qCWarning(lcEngine) << "the web channel script is missing; snippets will not report their height";
        // Wrapped in a function so that QWebChannel does not become a global of the page.
        return u"(function () {\n"_s + QString::fromUtf8(channel.readAll())
            + QString::fromLatin1(kShim) + u"\n})();"_s;
    }();
    return script;
}

} // namespace

EngineSnippetView::EngineSnippetView(QWebEngineProfile* profile, Events events, QWidget* parent)
    : m_events(std::move(events))
    , m_surface(new EngineSurface(this, parent))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The page can outlive this view while it is torn down: then it stays put.
    auto* page = new GuardedWebPage(
        profile,
        [self = QPointer(this)](const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
            if (!self || !self->m_events.navigate)
                return false;
            const WebNavigation how = type == QWebEnginePage::NavigationTypeLinkClicked
                ? WebNavigation::linkClicked
                : WebNavigation::other;
            return self->m_events.navigate(url, how, isMainFrame);
        },
        this);
    connect(page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        // Not accepted, so no window is made.
        if (m_events.newWindow)
            m_events.newWindow(request.requestedUrl(), request.isUserInitiated());
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                qCWarning(lcEngine) << "a snippet's page process ended abnormally:" << status << code;
                if (m_events.failed)
                    m_events.failed();
            });

    auto* bridge = new SnippetSizeBridge(page);
    connect(bridge, &SnippetSizeBridge::reported, this, [this](const QVariant& body) {
        if (m_events.size)
            m_events.size(body);
    });
    connect(bridge, &SnippetSizeBridge::drawingReported, this, [this](const QString& path, const QString& markup) {
        if (m_events.drawn)
            m_events.drawn(path, markup);
    });
    auto* channel = new QWebChannel(page);
    channel->registerObject(u"quillmereSize"_s, bridge);
    page->setWebChannel(channel, QWebEngineScript::MainWorld);

    QWebEngineScript script;
    script.setName(u"quillmere-size"_s);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(injectedScript());
    page->scripts().insert(script);

    setPage(page);
}
