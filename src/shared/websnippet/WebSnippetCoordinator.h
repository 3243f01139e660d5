#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>

#include <chrono>
#include <optional>

class QWebEngineNewWindowRequest;
class QWebEngineView;
class SnippetSizeBridge;

// One per snippet web view, living as long as it: writes each page to its own file in
// the snippet folder and loads it through our scheme, takes the page's height reports,
// and sends clicked links outside instead of letting them navigate the snippet.
class WebSnippetCoordinator : public QObject {
    Q_OBJECT
public:
    explicit WebSnippetCoordinator(QObject* parent = nullptr);

    // Gives the view its page on the snippets' profile, with the height channel set up.
    void attach(QWebEngineView* view);

    // Writes and loads the page unless this same text is already the loaded one.
    void load(QWebEngineView* view, const QString& html);

    // The text of the last page handed to the web view.
    const std::optional<QString>& loaded() const { return m_loaded; }

    // The body of a "size" message: a number sets the height, clamped to 24…2000
    // (NaN gives 24); anything else is ignored.
    void receiveSize(const QVariant& body);
    static double clampHeight(double value);

    // A link navigation counts as a click only shortly after the user pressed a button or
    // a key in the view: this engine also reports script navigations as link clicks.
    void noteUserInput() { m_lastInput.start(); }
    bool decideNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame);
    void newWindowRequested(QWebEngineNewWindowRequest& request);

    // How long a page file stays after its load started (10 seconds).
    static void setFileLifetime(std::chrono::milliseconds lifetime);

signals:
    void heightChanged(double height);
    void pageWritten(const QString& path);

private:
    // http, https and mailto go to the desktop's handler; everything else is dropped.
    void openLink(const QUrl& url);

    std::optional<QString> m_loaded;
    QElapsedTimer m_lastInput;
    QPointer<SnippetSizeBridge> m_bridge;
};
