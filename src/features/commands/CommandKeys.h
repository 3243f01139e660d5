#pragma once

#include <QKeySequence>
#include <QString>

// The keyboard shortcuts of the application's commands, in one place: the command table
// gives them to the menus, which bind them, and the palette and tooltips show them as hints.
namespace CommandKeys {

inline QKeySequence newWorkspace() { return QKeySequence(Qt::CTRL | Qt::Key_N); }
inline QKeySequence newWorkspaceSheet() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N); }
inline QKeySequence addRepository() { return QKeySequence(Qt::CTRL | Qt::Key_O); }
inline QKeySequence showTerminal() { return QKeySequence(Qt::CTRL | Qt::Key_J); }
inline QKeySequence showChanges() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D); }
inline QKeySequence showPullRequest() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P); }
inline QKeySequence runApp() { return QKeySequence(Qt::CTRL | Qt::Key_R); }
inline QKeySequence showPreview() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B); }
inline QKeySequence settings() { return QKeySequence(Qt::CTRL | Qt::Key_Comma); }
inline QKeySequence quit() { return QKeySequence(Qt::CTRL | Qt::Key_Q); }
inline QKeySequence stop() { return QKeySequence(Qt::CTRL | Qt::Key_Period); }
inline QKeySequence refreshChanges() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R); }
inline QKeySequence commandPalette() { return QKeySequence(Qt::CTRL | Qt::Key_K); }
inline QKeySequence toggleSidebar() { return QKeySequence(Qt::CTRL | Qt::Key_B); }
inline QKeySequence toggleInspector() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I); }
inline QKeySequence newChatTab() { return QKeySequence(Qt::CTRL | Qt::Key_T); }
inline QKeySequence commitAndPush() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K); }
inline QKeySequence pullRequest() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G); }
// The n-th workspace of the sidebar's order, n from 1 to 9.
inline QKeySequence workspace(int n) { return QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + n)); }

// A shortcut as the desktop writes it ("Ctrl+Shift+D").
inline QString hint(const QKeySequence& keys) { return keys.toString(QKeySequence::NativeText); }

} // namespace CommandKeys
