/*
 * Keeps one address on screen in a BrowserView. The constructor and apply() both end in load(),
 * which records the address and counter, gives back the previously served file address, and picks
 * the profile. The view's load state then drives the single-shot timer, which stops a page that
 * stays loading too long.
 */
#include "features/preview/PreviewWebView.h"

#include "shared/webview/BrowserView.h"
#include "shared/webview/FileScheme.h"
#include "shared/webview/WebViewLog.h"

#include <QVBoxLayout>

PreviewWebView::PreviewWebView(const QUrl& url, int reloadToken, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(timeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        qCWarning(lcWebView) << "the preview's page did not load within a minute:" << m_url.toDisplayString();
        if (m_browser)
            m_browser->stop();
    });
    load(url, reloadToken);
}

PreviewWebView::~PreviewWebView()
{
    if (!m_served.isEmpty())
        FileScheme::release(m_served);
}

void PreviewWebView::apply(const QUrl& url, int reloadToken)
{
    if (url != m_url) {
        load(url, reloadToken);
        return;
    }
    // Counters are compared for difference, not order: going from 3 to 2 reloads just as 3 to 4
    // does.
    if (reloadToken != m_token) {
        m_token = reloadToken;
        if (m_browser)
            m_browser->reload();
    }
}

void PreviewWebView::load(const QUrl& url, int reloadToken)
{
    m_url = url;
    m_token = reloadToken;
    // Each served address is released once. Clearing it keeps the destructor from releasing it
    // again when the next address is a web one.
    if (!m_served.isEmpty()) {
        FileScheme::release(m_served);
        m_served.clear();
    }
    const BrowserView::Profile profile = url.isLocalFile() ? BrowserView::Profile::files : BrowserView::Profile::preview;
    // A page's profile is fixed when its view is made.
    if (m_browser && m_browser->profile() != profile)
        delete m_browser.data();
    // Deleting the view above also nulls the QPointer, so a change of profile arrives here and
    // builds a replacement with its own connection.
    if (!m_browser) {
        m_browser = new BrowserView(profile, this);
        layout()->addWidget(m_browser);
        connect(m_browser, &BrowserView::loadStateChanged, this, [this](BrowserView::LoadState state) {
            if (state == BrowserView::LoadState::loading)
                m_timeout.start();
            else
                m_timeout.stop();
        });
    }
    if (url.isLocalFile()) {
        m_served = FileScheme::serve(url.toLocalFile());
        m_browser->setUrl(m_served);
    } else {
        m_browser->setUrl(url);
    }
}
