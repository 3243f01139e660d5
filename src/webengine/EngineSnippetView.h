#pragma once

#include "shared/webview/SnippetEngineView.h"

#include "webengine/EngineSurface.h"

#include <QStringList>
#include <QWebEngineView>

class GuardedWebPage;
class QWebEngineProfile;

// A snippet's web view: transparent, on the snippets' profile, with the page's "size"
// messages carried over a web channel to one small object and every navigation question
// put to the owner.
class EngineSnippetView : public QWebEngineView, public SnippetEngineView {
    Q_OBJECT
public:
    EngineSnippetView(QWebEngineProfile* profile, Events events, QWidget* parent);
    ~EngineSnippetView() override;

    QWidget* widget() override { return m_surface; }
    QWidget* view() override { return this; }
    void load(const QUrl& url) override;
    bool takeSpare(const QUrl& url) override;
    void runScript(const QString& script) override;

    // The one spare page of the snippets' profile, loading `url` from now on; it goes with
    // the last snippet view.
    static void prepareSpare(QWebEngineProfile* profile, const QUrl& url);
    static bool hasSpare(const QUrl& url);

private:
    void showPage(GuardedWebPage* page);

    Events m_events;
    // A spare taken while it was still loading holds its scripts back until it has loaded.
    bool m_waiting = false;
    QStringList m_scripts;
    // Made with the view, holding it; the holder's.
    EngineSurface* m_surface;
};
