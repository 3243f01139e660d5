#pragma once

#include <QObject>
#include <QPointer>

class AppStore;
class QWidget;

// The application's one way out. The Quit command, closing the main window (even while
// the settings window is open), SIGTERM, SIGINT, SIGHUP and the session's end all reach
// QApplication::quit(); as the event loop ends, every agent turn and run script gets its
// interrupt, and the application leaves without waiting for them to exit.
class QuitPath : public QObject {
    Q_OBJECT
public:
    QuitPath(AppStore& store, QWidget* mainWindow, QObject* parent = nullptr);

    void quit();
    // The Quit command: the window closes as its close button would, so that unsaved work
    // is asked about first and a refusal keeps the application running. Without a shown
    // window the application quits at once.
    void requestQuit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppStore& m_store;
    QPointer<QWidget> m_window;
};
