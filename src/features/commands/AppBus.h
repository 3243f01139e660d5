#pragma once

#include "shared/models/InspectorTab.h"

#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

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

    // The shown detail's tool bar, whose actions the window's commands also run and whose
    // enabled states they follow; null when the detail has none.
    void setShownToolBar(QWidget* toolBar);
    // The shown tool bar's action of that object name, else null. An action that stands for
    // a state without being a toggle on the tool bar (the inspector's) holds it as its data.
    QAction* shownAction(const QString& name) const;

signals:
    // Only the post functions emit these.
    void addRepository(QPrivateSignal);
    void newWorkspaceSheet(QPrivateSignal);
    void commandPalette(QPrivateSignal);
    void newChatTab(QPrivateSignal);
    void showInspectorTab(InspectorTab tab, QPrivateSignal);
    void toggleSidebar(QPrivateSignal);
    // The shown tool bar changed, or one of its actions did.
    void shownActionsChanged();

private:
    AppBus() = default;

    QPointer<QWidget> m_shownToolBar;
    QList<QMetaObject::Connection> m_shownConnections;
};
