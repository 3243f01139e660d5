#pragma once

#include "shared/webview/SnippetEngineView.h"

#include "webengine/EngineSurface.h"

#include <QWebEngineView>

class QWebEngineProfile;

// A snippet's web view: transparent, on the snippets' profile, with the page's "size"
// messages carried over a web channel to one small object and every navigation question
// put to the owner.
class EngineSnippetView : public QWebEngineView, public SnippetEngineView {
    Q_OBJECT
public:
    EngineSnippetView(QWebEngineProfile* profile, Events events, QWidget* parent);

    QWidget* widget() override { return m_surface; }
    QWidget* view() override { return this; }
    void load(const QUrl& url) override { QWebEngineView::load(url); }

private:
    Events m_events;
    // Made with the view, holding it; the holder's.
    EngineSurface* m_surface;
};
