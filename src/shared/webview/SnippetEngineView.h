#pragma once

#include "shared/webview/WebNavigation.h"

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QWidget;

// The web engine's side of one snippet: a transparent view that loads a page of our scheme
// and tells its owner what the page did. Made by the engine module; the widget belongs to
// the parent it was made with and takes this object with it.
class SnippetEngineView {
public:
    // Called on the GUI thread, never after the view is gone.
    struct Events {
        // The body of a "size" message, as the page posted it.
        std::function<void(const QVariant& body)> size;
        // True lets a navigation go ahead in the view.
        std::function<bool(const QUrl& url, WebNavigation how, bool isMainFrame)> navigate;
        // The page asked for a new window; none is ever made.
        std::function<void(const QUrl& url, bool userInitiated)> newWindow;
        // The page's process ended abnormally: the view shows nothing any more.
        std::function<void()> failed;
        // The page at `path` (of its address) holds a drawn diagram, whose markup is this;
        // sent again whenever the markup changes.
        std::function<void(const QString& path, const QString& markup)> drawn;
    };

    virtual ~SnippetEngineView() = default;

    // What the holder lays out and deletes; the engine's own view lies inside it.
    virtual QWidget* widget() = 0;
    virtual QWidget* view() = 0;
    virtual void load(const QUrl& url) = 0;
    // Shows the spare page the module is loading or loaded from `url` in place of this
    // view's page; false when it has none from there, and nothing changes.
    virtual bool takeSpare(const QUrl& url) = 0;
    // Runs a script in the main world of the page shown, once it has loaded when it was a
    // spare still loading.
    virtual void runScript(const QString& script) = 0;
};
