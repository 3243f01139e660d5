#include "webengine/EngineBrowserView.h"

#include "webengine/EngineLog.h"
#include "webengine/GuardedWebPage.h"

EngineBrowserView::EngineBrowserView(QWebEngineProfile* profile, Events events, QWidget* parent)
    : QWebEngineView(parent)
    , m_events(std::move(events))
{
    auto* page = new GuardedWebPage(
        profile, [](const QUrl&, QWebEnginePage::NavigationType, bool) { return true; }, this);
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
