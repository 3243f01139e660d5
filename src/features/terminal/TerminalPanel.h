#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

class AppStore;
class Chip;
class ElidedLabel;
class QLabel;
class QToolButton;
class TerminalHost;

// The inspector's Terminal tab: the worktree's path, the workspace's port block and a
// restart button above the workspace's pooled terminal. Empty when the workspace's
// repository is unknown.
class TerminalPanel : public QWidget {
    Q_OBJECT
public:
    TerminalPanel(AppStore& store, QUuid workspaceId, QWidget* parent = nullptr);

    // The path with the home folder written as "~".
    static QString displayPath(const QString& path);
    // "PORT p–p+9".
    static QString portText(qint64 port);

    TerminalHost* host() const { return m_host; }
    // None when the workspace has no port block.
    Chip* portChip() const { return m_port; }
    QToolButton* restartButton() const { return m_restart; }

    void restart();

private:
    void restyle();

    AppStore& m_store;
    QUuid m_workspaceId;
    QLabel* m_symbol = nullptr;
    ElidedLabel* m_path = nullptr;
    Chip* m_port = nullptr;
    QToolButton* m_restart = nullptr;
    TerminalHost* m_host = nullptr;
};
