/*
 * Relays commands as Qt signals through one process-wide object and tracks the tool bar now shown.
 * Each post function emits its own signal synchronously. The tool bar half holds a guarded pointer
 * plus its connections, and turns changes of the bar or its actions into shownActionsChanged(),
 * after which listeners can ask shownAction() again.
 */
#include "features/commands/AppBus.h"

#include <QAction>
#include <QThread>
#include <QWidget>

AppBus& AppBus::shared()
{
    static AppBus* bus = new AppBus; // lives as long as the process, like its observers' posts
    return *bus;
}

void AppBus::postAddRepository()
{
    Q_ASSERT(QThread::currentThread() == thread());
    emit addRepository(QPrivateSignal());
}

void AppBus::postNewWorkspaceSheet()
{
    Q_ASSERT(QThread::currentThread() == thread());
    emit newWorkspaceSheet(QPrivateSignal());
}

void AppBus::postCommandPalette()
{
    Q_ASSERT(QThread::currentThread() == thread());
    emit commandPalette(QPrivateSignal());
}

void AppBus::postNewChatTab()
{
    Q_ASSERT(QThread::currentThread() == thread());
    emit newChatTab(QPrivateSignal());
}

void AppBus::postShowInspectorTab(InspectorTab tab)
{
    Q_ASSERT(QThread::currentThread() == thread());
    emit showInspectorTab(tab, QPrivateSignal());
}

void AppBus::postToggleSidebar()
{
    Q_ASSERT(QThread::currentThread() == thread());
    emit toggleSidebar(QPrivateSignal());
}

void AppBus::setShownToolBar(QWidget* toolBar)
{
    if (m_shownToolBar == toolBar)
        return;
    // The old bar may live on while hidden; without disconnecting, its actions would still
    // announce changes.
    for (const QMetaObject::Connection& connection : std::as_const(m_shownConnections))
        disconnect(connection);
    m_shownConnections.clear();
    m_shownToolBar = toolBar;
    if (toolBar) {
        // QPointers are cleared before destroyed() is emitted, so a listener that calls
        // shownAction() in response gets null.
        m_shownConnections << connect(toolBar, &QObject::destroyed, this, &AppBus::shownActionsChanged);
        // The tool bar's actions are all there from its start.
        for (QAction* action : toolBar->findChildren<QAction*>())
            m_shownConnections << connect(action, &QAction::changed, this, &AppBus::shownActionsChanged);
    }
    emit shownActionsChanged();
}

QAction* AppBus::shownAction(const QString& name) const
{
    return m_shownToolBar ? m_shownToolBar->findChild<QAction*>(name) : nullptr;
}
