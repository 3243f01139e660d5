#pragma once

#include <QKeySequence>
#include <QString>

// The keyboard shortcuts of the application's commands, in one place: the menus bind
// them, and the command palette and tooltips show them as hints.
namespace CommandKeys {

inline QKeySequence newWorkspace() { return QKeySequence(Qt::CTRL | Qt::Key_N); }
inline QKeySequence addRepository() { return QKeySequence(Qt::CTRL | Qt::Key_O); }
inline QKeySequence showTerminal() { return QKeySequence(Qt::CTRL | Qt::Key_J); }
inline QKeySequence showChanges() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D); }
inline QKeySequence runApp() { return QKeySequence(Qt::CTRL | Qt::Key_R); }
inline QKeySequence showPreview() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B); }
inline QKeySequence settings() { return QKeySequence(Qt::CTRL | Qt::Key_Comma); }

// A shortcut as the desktop writes it ("Ctrl+Shift+D").
inline QString hint(const QKeySequence& keys) { return keys.toString(QKeySequence::NativeText); }

} // namespace CommandKeys
