/*
 * Watches for two moments, a change of the focus window and the hiding of a popup widget, and
 * after either compares Qt's focus window with the active widget window. Both go through a
 * zero-delay timer that merges bursts into one check.
 */
#include "platform/gui/ActiveWindowSync.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

void ActiveWindowSync::install()
{
    static ActiveWindowSync* installed = nullptr;
    if (installed || !qApp)
        return;
    installed = new ActiveWindowSync(qApp);
    qApp->installEventFilter(installed);
    connect(qApp, &QGuiApplication::focusWindowChanged, installed, &ActiveWindowSync::schedule);
}

ActiveWindowSync::ActiveWindowSync(QObject* parent)
    : QObject(parent)
{
}

bool ActiveWindowSync::sync()
{
    if (QApplication::activePopupWidget())
        return false;
    QWindow* focused = QGuiApplication::focusWindow();
    // The focus may lie in a nested window, while the loop below compares top-level widgets'
    // handles, so climb to the outermost one.
    while (focused && focused->parent())
        focused = focused->parent();
    if (!focused)
        return false;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() != focused || !top->isVisible())
            continue;
        if (QApplication::activeWindow() == top)
            return false;
        QApplication::setActiveWindow(top);
        return true;
    }
    return false;
}

bool ActiveWindowSync::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->windowType() == Qt::Popup)
        schedule();
    return QObject::eventFilter(watched, event);
}

void ActiveWindowSync::schedule()
{
    // After the event that closed the popup or moved the focus is done with.
    if (m_scheduled)
        return;
    m_scheduled = true;
    // The flag is cleared before sync(), so that a focus change caused by the activation can
    // schedule another check.
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        sync();
    });
}
