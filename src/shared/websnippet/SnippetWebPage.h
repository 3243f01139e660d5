#pragma once

#include <QWebEnginePage>

class WebSnippetCoordinator;

// The page of a web snippet: navigation questions go to the coordinator, and whatever
// would need the user (alerts, prompts, file pickers, new windows) is refused quietly.
class SnippetWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    SnippetWebPage(QWebEngineProfile* profile, WebSnippetCoordinator* coordinator, QObject* parent);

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
    WebSnippetCoordinator* m_coordinator;
};
