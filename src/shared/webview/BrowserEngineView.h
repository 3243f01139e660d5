#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// The web engine's side of a browser view: an ordinary page on an off-the-record profile
// that our scheme does not reach. Made by the engine module; the widget belongs to the
// parent it was made with and takes this object with it.
class BrowserEngineView {
public:
    // Whose page it is: an ordinary browser page; the preview of a running app, on a
    // persistent profile of its own; or a previewed file, served by the previewed-files
    // scheme on a profile that answers nothing else and navigates nowhere else.
    enum class Profile { browser, preview, files };

    // Called on the GUI thread, never after the view is gone.
    struct Events {
        std::function<void(const QUrl& url)> urlChanged;
        std::function<void(const QString& title)> titleChanged;
        std::function<void()> loadStarted;
        std::function<void(bool ok)> loadFinished;
        // The page's process ended abnormally.
        std::function<void()> failed;
    };

    virtual ~BrowserEngineView() = default;

    // What the holder lays out and deletes; the engine's own view lies inside it.
    virtual QWidget* widget() = 0;
    virtual QWidget* view() = 0;
    virtual void load(const QUrl& url) = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
};
