#pragma once

#include "shared/webview/BrowserEngineView.h"

#include "webengine/EngineSurface.h"

#include <QWebEngineView>

class QWebEngineProfile;

// A browser view's web view: an ordinary page on the browsers' own off-the-record profile,
// which does not answer our snippet scheme; new windows, dialogs and permissions refused.
class EngineBrowserView : public QWebEngineView, public BrowserEngineView {
    Q_OBJECT
public:
    // `onlyOrigin`: the scheme whose pages may be navigated to, each only on its own host;
    // empty lets every navigation go ahead.
    EngineBrowserView(QWebEngineProfile* profile, Events events, QWidget* parent,
                      const QByteArray& onlyOrigin = {});

    QWidget* widget() override { return m_surface; }
    QWidget* view() override { return this; }
    void load(const QUrl& url) override;
    void reload() override { QWebEngineView::reload(); }
    void stop() override { QWebEngineView::stop(); }
    QUrl url() const override { return QWebEngineView::url(); }
    QString title() const override { return QWebEngineView::title(); }

private:
    Events m_events;
    // Made with the view, holding it; the holder's.
    EngineSurface* m_surface;
    QByteArray m_onlyOrigin;
    // The host the view was last told to load, for `onlyOrigin`.
    QString m_host;
};
