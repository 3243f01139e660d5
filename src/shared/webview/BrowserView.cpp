/*
 * Holds a page's address, title and load state and keeps them in step with the engine's view,
 * which is requested at the first show. An address set earlier is stored, and attachEngine loads
 * it; later the engine's reports can change it too. When the engine is missing or the page's
 * process dies, the view is deleted and the reason is painted with the address. Calls to the
 * engine check m_viewWidget, which clears itself on deletion, as well as the plain m_view.
 */
#include "shared/webview/BrowserView.h"

#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"
#include "shared/webview/WebEngineLoader.h"

#include <QPainter>
#include <QVBoxLayout>

BrowserView::BrowserView(QWidget* parent)
    : BrowserView(Profile::browser, parent)
{
}

BrowserView::BrowserView(Profile profile, QWidget* parent)
    : QWidget(parent)
    , m_profile(profile)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void BrowserView::setUrl(const QUrl& url)
{
    // Stored before the load, so the engine's report of this same address sends no second signal.
    // Setting an unchanged address sends none either, but loads it again.
    if (url != m_url) {
        m_url = url;
        emit urlChanged(m_url);
    }
    if (m_view && m_viewWidget)
        m_view->load(m_url);
    update();
}

void BrowserView::reload()
{
    if (m_view && m_viewWidget)
        m_view->reload();
}

void BrowserView::stop()
{
    if (m_view && m_viewWidget)
        m_view->stop();
}

void BrowserView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Never reset, so the engine is asked for once, even after a failure.
    if (m_requested)
        return;
    m_requested = true;
    WebEngineLoader::request(this, [this](WebEngineModule* module) { attachEngine(module); });
}

void BrowserView::attachEngine(WebEngineModule* module)
{
    if (!module) {
        becomeUnavailable();
        return;
    }
    // The engine's view is our child and may still exist while we are torn down; its callbacks
    // then find a null pointer and do nothing.
    const QPointer self(this);
    BrowserEngineView::Events events;
    events.urlChanged = [self](const QUrl& url) {
        if (self && url != self->m_url) {
            self->m_url = url;
            emit self->urlChanged(url);
        }
    };
    events.titleChanged = [self](const QString& title) {
        if (self && title != self->m_title) {
            self->m_title = title;
            emit self->titleChanged(title);
        }
    };
    events.loadStarted = [self] {
        if (self)
            self->setLoadState(LoadState::loading);
    };
    events.loadFinished = [self](bool ok) {
        if (self)
            self->setLoadState(ok ? LoadState::loaded : LoadState::failed);
    };
    events.failed = [self] {
        if (self)
            self->becomeUnavailable();
    };
    m_view = module->createBrowserView(this, std::move(events), m_profile);
    m_viewWidget = m_view->widget();
    m_engineView = m_view->view();
    layout()->addWidget(m_viewWidget);
    if (!m_url.isEmpty())
        m_view->load(m_url);
}

void BrowserView::setLoadState(LoadState state)
{
    // A load that fails just before the process dies is thus announced as failed once, not twice.
    if (state == m_state)
        return;
    m_state = state;
    emit loadStateChanged(state);
}

void BrowserView::becomeUnavailable()
{
    if (m_unavailable)
        return;
    m_unavailable = true;
    delete m_viewWidget.data();
    m_view = nullptr;
    setLoadState(LoadState::failed);
    update();
    // Queued, so that the holder does not react in the middle of a show or of an engine callback.
    QMetaObject::invokeMethod(this, &BrowserView::unavailable, Qt::QueuedConnection);
}

void BrowserView::paintEvent(QPaintEvent*)
{
    if (m_viewWidget)
        return;
    QPainter p(this);
    p.setFont(Fonts::ui(12));
    p.setPen(Theme::subtle.resolve(this));
    const QString why = WebEngineLoader::refusedAsRoot()
        ? tr("Web pages cannot be shown while Quillmere runs as root: the web engine's sandbox refuses root. "
             "QTWEBENGINE_DISABLE_SANDBOX=1 turns the sandbox off.")
        : tr("Web pages cannot be shown: the web engine is not available.");
    const QString text = m_unavailable ? why + u'\n' + m_url.toDisplayString() : tr("Loading…");
    // The margin is 12 on each side: a view of 300 by 200 leaves 276 by 176 for the text.
    p.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, text);
}
