#include "webengine/EngineSnippetView.h"

#include "webengine/EngineLog.h"
#include "webengine/EngineSurface.h"
#include "webengine/GuardedWebPage.h"
#include "webengine/SnippetSizeBridge.h"

#include <QCoreApplication>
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
// drawn diagram's markup when that is new, so that the same diagram need not be drawn again;
// a diagram drawn over in the same page names its drawing after the address.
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
    var path = location.pathname + (window.drawnTag ? '#' + window.drawnTag : '');
    if (svg && path + svg.outerHTML !== drawing) {
      var markup = svg.outerHTML;
      drawing = path + markup;
      send(function (b) { b.drawn(path, markup); });
    }
    send(function (b) { b.report(body); });
  }
  // The page keeps its channel from one document to the next, so an answer to a call of the
  // document before can arrive in this one, where the channel would take it for one of its
  // own (or fail on it, as on an answer that comes twice). Calls leave with ids of this
  // document's own, and only the first answer to a call still waiting gets through.
  function ownAnswers(transport) {
    var tag = Date.now().toString(36) + Math.random().toString(36).slice(2) + ':', waiting = {};
    var own = {
      onmessage: null,
      send: function (data) {
        var message = typeof data === 'string' ? JSON.parse(data) : data;
        if (message.id !== undefined) {
          message.id = tag + message.id;
          waiting[message.id] = true;
        }
        transport.send(JSON.stringify(message));
      }
    };
    transport.onmessage = function (event) {
      var message = typeof event.data === 'string' ? JSON.parse(event.data) : event.data;
      if (message.type === 10) { // a response
        if (typeof message.id !== 'string' || !waiting[message.id]) return;
        delete waiting[message.id];
        message.id = Number(message.id.slice(tag.length));
      }
      if (own.onmessage) own.onmessage({ data: message });
    };
    return own;
  }
  window.webkit = { messageHandlers: { size: { postMessage: post } } };
  // A diagram can finish rendering before the page's last script has defined report();
  // until then this stands in (an assignable property, so the page's own const wins).
  window.report = function () { post(document.documentElement.scrollHeight); };
  function connect() {
    if (!(window.qt && window.qt.webChannelTransport)) { setTimeout(connect, 5); return; }
    new QWebChannel(ownAnswers(window.qt.webChannelTransport), function (channel) {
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

// A page with its web channel and script, asking no one about navigations yet.
GuardedWebPage* newPage(QWebEngineProfile* profile, QObject* parent)
{
    auto* page = new GuardedWebPage(profile, {}, parent);
    auto* bridge = new SnippetSizeBridge(page);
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
    return page;
}

// A page loaded ahead, without a view, so that the next snippet of its kind finds its
// libraries already run instead of loading them while someone waits.
struct Spare {
    QPointer<GuardedWebPage> page;
    QUrl url;
    bool ready = false;
    QMetaObject::Connection loaded, ended;
};

Spare& spare()
{
    static Spare s;
    return s;
}

// From inside the spare's own signals it goes later; otherwise at once, so that it never
// outlives the profile.
enum class When { now, later };

void dropSpare(When when = When::now)
{
    Spare& s = spare();
    QObject::disconnect(s.loaded);
    QObject::disconnect(s.ended);
    GuardedWebPage* page = s.page;
    s = {};
    if (page && when == When::later)
        page->deleteLater();
    else
        delete page;
}

// A spare kept while no snippet is shown would keep the page process alive for nothing.
int g_views = 0;

void dropSpareAtExit()
{
    // Before the profile goes: post routines run last-added first, and the profile was made
    // before any spare.
    dropSpare();
}

} // namespace

EngineSnippetView::EngineSnippetView(QWebEngineProfile* profile, Events events, QWidget* parent)
    : m_events(std::move(events))
    , m_surface(new EngineSurface(this, parent))
{
    setAttribute(Qt::WA_TranslucentBackground);
    showPage(newPage(profile, this));
    ++g_views;
}

EngineSnippetView::~EngineSnippetView()
{
    if (--g_views == 0)
        dropSpare();
}

void EngineSnippetView::showPage(GuardedWebPage* page)
{
    // The page can outlive this view while it is torn down: then it stays put.
    page->setNavigationDecision(
        [self = QPointer(this)](const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
            if (!self || !self->m_events.navigate)
                return false;
            const WebNavigation how = type == QWebEnginePage::NavigationTypeLinkClicked
                ? WebNavigation::linkClicked
                : WebNavigation::other;
            return self->m_events.navigate(url, how, isMainFrame);
        });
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
    auto* bridge = page->findChild<SnippetSizeBridge*>();
    connect(bridge, &SnippetSizeBridge::reported, this, [this](const QVariant& body) {
        if (m_events.size)
            m_events.size(body);
    });
    connect(bridge, &SnippetSizeBridge::drawingReported, this, [this](const QString& path, const QString& markup) {
        if (m_events.drawn)
            m_events.drawn(path, markup);
    });
    m_waiting = false;
    m_scripts.clear();
    page->setParent(this);
    // The page shown before, ours, goes.
    setPage(page);
}

bool EngineSnippetView::takeSpare(const QUrl& url)
{
    Spare& s = spare();
    if (!s.page || s.url != url)
        return false;
    GuardedWebPage* page = s.page;
    const bool ready = s.ready;
    QObject::disconnect(s.loaded);
    QObject::disconnect(s.ended);
    s = {};
    showPage(page);
    // Loaded without a view, it gets a drawing surface only now, which the engine clears to
    // white: its transparent background is handed on again.
    const QColor background = page->backgroundColor();
    page->setBackgroundColor(Qt::white);
    page->setBackgroundColor(background);
    if (!ready) {
        // Still on its way: scripts wait for its document, and a load that fails leaves the
        // snippet nothing to show.
        m_waiting = true;
        connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool ok) {
            if (page != QWebEngineView::page() || !std::exchange(m_waiting, false))
                return;
            if (!ok) {
                qCWarning(lcEngine) << "a snippet's page loaded ahead did not load";
                if (m_events.failed)
                    m_events.failed();
                return;
            }
            for (const QString& script : std::exchange(m_scripts, {}))
                page->runJavaScript(script, QWebEngineScript::MainWorld);
        });
    }
    return true;
}

void EngineSnippetView::load(const QUrl& url)
{
    // A new document: scripts held back for a spare's are not for it.
    m_waiting = false;
    m_scripts.clear();
    QWebEngineView::load(url);
}

void EngineSnippetView::runScript(const QString& script)
{
    if (m_waiting)
        m_scripts << script;
    else
        page()->runJavaScript(script, QWebEngineScript::MainWorld);
}

void EngineSnippetView::prepareSpare(QWebEngineProfile* profile, const QUrl& url)
{
    if (spare().page && spare().url == url)
        return;
    dropSpare();
    static const bool cleared = [] {
        qAddPostRoutine(dropSpareAtExit);
        return true;
    }();
    Q_UNUSED(cleared);
    auto* page = newPage(profile, nullptr);
    // Nothing leads it anywhere but to its own page: no view, no clicks, no other load.
    page->setNavigationDecision([url](const QUrl& to, QWebEnginePage::NavigationType type, bool isMainFrame) {
        return isMainFrame && type != QWebEnginePage::NavigationTypeLinkClicked && to == url;
    });
    Spare& s = spare();
    s.page = page;
    s.url = url;
    s.loaded = connect(page, &QWebEnginePage::loadFinished, page, [page](bool ok) {
        if (spare().page != page)
            return;
        if (ok)
            spare().ready = true;
        else
            dropSpare(When::later);
    });
    s.ended = connect(page, &QWebEnginePage::renderProcessTerminated, page, [page] {
        if (spare().page == page)
            dropSpare(When::later);
    });
    page->load(url);
}

bool EngineSnippetView::hasSpare(const QUrl& url) { return spare().page && spare().url == url; }

