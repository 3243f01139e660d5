/*
 * Shows a web page in a view and passes its address, title, load and crash signals on to the
 * owner's callbacks, which may be unset. A navigation first goes through the page's decision
 * callback; when a scheme was given, that holds it to the scheme and to the host load() last
 * noted.
 */
#include "webengine/EngineBrowserView.h"

#include "webengine/EngineLog.h"
#include "webengine/EngineSurface.h"
#include "webengine/GuardedWebPage.h"

#include <QPointer>

EngineBrowserView::EngineBrowserView(QWebEngineProfile* profile, Events events, QWidget* parent,
                                     const QByteArray& onlyOrigin)
    : m_events(std::move(events))
    , m_surface(new EngineSurface(this, parent))
    , m_onlyOrigin(onlyOrigin)
{
    auto* page = new GuardedWebPage(
        profile,
        [self = QPointer(this)](const QUrl& url, QWebEnginePage::NavigationType, bool) {
            // The page is a child of the view and may still ask during its teardown, when this
            // pointer is null.
            if (!self)
                return false;
            if (self->m_onlyOrigin.isEmpty())
                return true;
            // With m_host "a1", the scheme's pages on a1 pass, while its pages on b2 or an https
            // page are dropped. Frames are held to the same rule, as the main-frame flag is
            // ignored.
            const bool allowed = url.scheme() == QLatin1StringView(self->m_onlyOrigin) && url.host() == self->m_host;
            if (!allowed)
                qCDebug(lcEngine) << "dropped a navigation of a previewed file to" << url.scheme() << url.host();
            return allowed;
        },
        this);
    page->setBackgroundColor(Qt::white);
    connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        if (m_events.urlChanged)
            m_events.urlChanged(url);
    });
    connect(page, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
        if (m_events.titleChanged)
            m_events.titleChanged(title);
    });
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        if (m_events.loadStarted)
            m_events.loadStarted();
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (m_events.loadFinished)
            m_events.loadFinished(ok);
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                qCWarning(lcEngine) << "a browser view's page process ended abnormally:" << status << code;
                if (m_events.failed)
                    m_events.failed();
            });
    setPage(page);
}

void EngineBrowserView::load(const QUrl& url)
{
    // Noted before the load starts: the navigation is checked against this host, and the old one
    // would refuse a page on a new host.
    m_host = url.host();
    QWebEngineView::load(url);
}
