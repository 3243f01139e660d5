#pragma once

#include "shared/models/Repo.h"
#include "shared/models/Workspace.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <array>

class TerminalView;

// The terminal of each workspace, kept for the life of the application: made the first
// time its tab shows and ended only by a restart or the workspace's archive (through core's
// TerminalPool, whose close handler this pool installs on first use). Tabs and workspaces
// come and go around it; the shell and its scrollback stay.
class TerminalViewPool : public QObject {
    Q_OBJECT
public:
    static TerminalViewPool& shared();

    // The workspace's terminal. A new one is returned at once and its login shell starts in
    // the worktree as soon as the workspace's environment is known.
    TerminalView* view(const Workspace& workspace, const Repo& repo);
    // Ends that workspace's shell and forgets its terminal. A terminal that is shown stays in
    // its container until the container replaces it; one that is not is deleted.
    void close(const QUuid& workspaceId);
    // Closes it and tells the panels, which show a new terminal in its place.
    void restart(const QUuid& workspaceId);
    bool holds(const TerminalView* view) const;
    TerminalView* find(const QUuid& workspaceId) const { return m_views.value(workspaceId); }

    // The font and colours of the appearance the terminal draws in.
    static void style(TerminalView& view);

    struct Palette {
        QColor background;
        QColor foreground;
        QColor caret;
        QColor selection;
        std::array<QColor, 16> ansi;
    };
    static Palette palette(bool dark);

signals:
    void restarted(const QUuid& workspaceId);

private:
    TerminalViewPool();
    void start(QUuid workspaceId, Workspace workspace, Repo repo);

    QHash<QUuid, QPointer<TerminalView>> m_views;
};
