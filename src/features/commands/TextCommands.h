#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>

#include <array>

class QAction;
class QMenu;
class QWidget;

// The Edit menu's commands, acting on whichever text widget has the focus: a line edit, a
// text edit or a plain text edit. Each is enabled only while it applies there: Undo and
// Redo while there is a step to take, Cut and Copy over a selection (never out of a
// password field), Paste into an editable field, Select All over any text. With the focus
// anywhere else all of them are off, so their shortcuts leave other widgets' own keys alone.
//
// Whether the clipboard holds something the field takes is asked only while a menu showing
// the commands is open. On X11 that question is a round trip to the server and to the
// clipboard's owner, which may be slow or hung, and loads every image format plugin; asked
// at every focus change and keystroke it stalled typing and the first frame. Paste on a
// clipboard with nothing to take does nothing.
class TextCommands : public QObject {
    Q_OBJECT
public:
    enum class Command { undo, redo, cut, copy, paste, selectAll };

    explicit TextCommands(QObject* parent = nullptr);

    QAction* action(Command command) const { return m_actions.at(std::size_t(command)); }
    // Undo, Redo, a separator, Cut, Copy, Paste, a separator, Select All.
    void addTo(QMenu* menu);
    // The text widget the commands act on now, if any.
    QWidget* target() const { return m_target; }

private:
    void track(QWidget* focused);
    void refresh();
    void run(Command command);

    std::array<QAction*, 6> m_actions{};
    QPointer<QWidget> m_target;
    QList<QMetaObject::Connection> m_watching;
    QSet<const QObject*> m_openMenus;
};
