#include "features/commands/AppBus.h"

#include <QThread>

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
