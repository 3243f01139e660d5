#pragma once

#include "shared/models/InspectorTab.h"

#include <QObject>

// The commands that menus and the command palette send to whichever view holds the state
// they act on: the main window takes "add repository", "new workspace sheet", "command
// palette" and "toggle sidebar", the shown workspace "new chat tab" and "show inspector tab". Posting happens on the GUI
// thread and delivers directly, so every observer has run when a post returns; with no
// observer (no workspace shown) a post does nothing. An observer connects with itself as
// the context, so that it stops receiving when it is destroyed.
class AppBus : public QObject {
    Q_OBJECT
public:
    static AppBus& shared();

    void postAddRepository();
    void postNewWorkspaceSheet();
    void postCommandPalette();
    void postNewChatTab();
    void postShowInspectorTab(InspectorTab tab);
    void postToggleSidebar();

signals:
    // Only the post functions emit these.
    void addRepository(QPrivateSignal);
    void newWorkspaceSheet(QPrivateSignal);
    void commandPalette(QPrivateSignal);
    void newChatTab(QPrivateSignal);
    void showInspectorTab(InspectorTab tab, QPrivateSignal);
    void toggleSidebar(QPrivateSignal);

private:
    AppBus() = default;
};
