#pragma once

#include <QWebEnginePage>

#include <functional>

// The page of every web view of ours: whether a navigation may go ahead is asked of its
// owner, and whatever would need the user (alerts, prompts, file pickers, new windows,
// permissions) is refused quietly.
class GuardedWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    // True lets the navigation go ahead in the page.
    using NavigationDecision = std::function<bool(const QUrl& url, NavigationType type, bool isMainFrame)>;

    GuardedWebPage(QWebEngineProfile* profile, NavigationDecision decide, QObject* parent);

    // A page handed to another owner asks that owner from now on.
    void setNavigationDecision(NavigationDecision decide) { m_decide = std::move(decide); }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;

private:
    NavigationDecision m_decide;
};
