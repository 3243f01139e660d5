#include "app/QuitPath.h"

#include "core/appstore/AppStore.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>

QuitPath::QuitPath(AppStore& store, QWidget* mainWindow, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_window(mainWindow)
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_store.stopAll(); });
    connect(&TerminationSignals::instance(), &TerminationSignals::received, this, &QuitPath::quit);
    if (mainWindow)
        mainWindow->installEventFilter(this);
}

void QuitPath::quit() { QCoreApplication::quit(); }

void QuitPath::requestQuit()
{
    if (m_window && m_window->isVisible()) {
        // The close itself leads to quit() once the window has gone.
        m_window->close();
        return;
    }
    quit();
}

bool QuitPath::eventFilter(QObject* watched, QEvent* event)
{
    // Only a close that went through: the window is going, and with it the application. The
    // window may still refuse the close after this filter has seen it (unsaved edits), so
    // whether it went is known only once the window has handled it.
    if (watched == m_window && event->type() == QEvent::Close) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_window || !m_window->isVisible())
                    quit();
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
