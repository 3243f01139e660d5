#pragma once

#include "shared/webview/BrowserView.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

// The web page of the preview: one address, reloaded when its owner's counter moves. A
// new address loads and does nothing more; the same address with a new counter reloads
// the page shown (which may be one reached by a link); neither changing changes nothing.
// An http(s) address shows on the preview's own profile; a local file is served through
// the previewed-files scheme, which reaches its folder and below and nothing else. A load
// that has not finished after 60 seconds is stopped.
class PreviewWebView : public QWidget {
    Q_OBJECT
public:
    static constexpr int timeoutMs = 60000;

    PreviewWebView(const QUrl& url, int reloadToken, QWidget* parent = nullptr);
    ~PreviewWebView() override;

    // The owner's inputs, applied by the rules above.
    void apply(const QUrl& url, int reloadToken);

    // What the view was last told to load, and the counter current then.
    QUrl url() const { return m_url; }
    int token() const { return m_token; }
    BrowserView* browser() const { return m_browser; }

private:
    void load(const QUrl& url, int reloadToken);

    QUrl m_url;
    int m_token = 0;
    // The address of the previewed-files scheme that stands for a local file.
    QUrl m_served;
    QPointer<BrowserView> m_browser;
    QTimer m_timeout;
};
