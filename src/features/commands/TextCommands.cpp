/*
 * Keeps six edit actions in step with the focused text widget. A focus change goes to track(),
 * which chooses the target and rewires its signals; those signals, a menu opening or closing, and
 * clipboard changes while a menu is open lead to refresh(), which sets all the actions from one
 * State. A triggered action goes to run(), which calls the target's slot by name. The Command
 * enum, the constructor's table and the names in run() are tied together by index, so their order
 * must stay the same.
 */
#include "features/commands/TextCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace {

struct State {
    bool undo = false;
    bool redo = false;
    bool cut = false;
    bool copy = false;
    bool paste = false;
    bool selectAll = false;
};

bool clipboardHasText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

// A template because QTextEdit and QPlainTextEdit offer the same member names without a common
// base class that declares them all.
template <typename Edit> State documentState(const Edit* edit, bool askClipboard)
{
    const bool editable = !edit->isReadOnly();
    const bool selection = edit->textCursor().hasSelection();
    // Filled by position, so the values must follow the order of State's fields. Without
    // askClipboard, paste depends on the field being editable alone.
    return {editable && edit->document()->isUndoAvailable(),
            editable && edit->document()->isRedoAvailable(),
            editable && selection,
            selection,
            editable && (!askClipboard || edit->canPaste()),
            !edit->document()->isEmpty()};
}

State stateOf(const QWidget* widget, bool askClipboard)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        const bool editable = !line->isReadOnly();
        // The other echo modes mask or hide the text, so Cut and Copy stay off there even with a
        // selection.
        const bool shown = line->echoMode() == QLineEdit::Normal;
        return {editable && line->isUndoAvailable(),
                editable && line->isRedoAvailable(),
                editable && shown && line->hasSelectedText(),
                shown && line->hasSelectedText(),
                editable && (!askClipboard || clipboardHasText()),
                !line->text().isEmpty()};
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return documentState(text, askClipboard);
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return documentState(plain, askClipboard);
    // Reached with a null widget too, since qobject_cast passes null through: everything is off.
    return {};
}

bool isText(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget);
}

} // namespace

TextCommands::TextCommands(QObject* parent)
    : QObject(parent)
{
    const std::array<std::pair<QString, QKeySequence::StandardKey>, 6> commands{{
        {u"Undo"_s, QKeySequence::Undo},
        {u"Redo"_s, QKeySequence::Redo},
        {u"Cut"_s, QKeySequence::Cut},
        {u"Copy"_s, QKeySequence::Copy},
        {u"Paste"_s, QKeySequence::Paste},
        {u"Select All"_s, QKeySequence::SelectAll},
    }};
    for (std::size_t i = 0; i < commands.size(); ++i) {
        auto* action = new QAction(commands[i].first, this);
        action->setShortcuts(commands[i].second);
        // The desktops' own order, whatever the platform plugin lists first.
        if (commands[i].second == QKeySequence::Redo)
            action->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
        // The table's index becomes the enum value: index 3 is "Copy" and Command::copy.
        const auto command = Command(i);
        connect(action, &QAction::triggered, this, [this, command] { run(command); });
        m_actions[i] = action;
    }
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { track(now); });
    // With no menu open the state does not depend on the clipboard, so its changes can be ignored.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        if (!m_openMenus.isEmpty())
            refresh();
    });
    // A widget that already has the focus sends no focusChanged for it. This has to follow the
    // loop, because refresh() dereferences all six actions.
    track(QApplication::focusWidget());
}

void TextCommands::addTo(QMenu* menu)
{
    menu->addAction(action(Command::undo));
    menu->addAction(action(Command::redo));
    menu->addSeparator();
    menu->addAction(action(Command::cut));
    menu->addAction(action(Command::copy));
    menu->addAction(action(Command::paste));
    menu->addSeparator();
    menu->addAction(action(Command::selectAll));
    // The state may have moved without a signal (a line edit's undo steps have none), and
    // Paste is checked against the clipboard only now.
    const auto opened = [this, menu](bool open) {
        // The set changes before refresh(), which asks the clipboard only while the set is not
        // empty. After the last menu closes, Paste is again on in every editable field, so its
        // shortcut is not held back by an old clipboard check.
        if (open)
            m_openMenus.insert(menu);
        else
            m_openMenus.remove(menu);
        refresh();
    };
    connect(menu, &QMenu::aboutToShow, this, [opened] { opened(true); });
    connect(menu, &QMenu::aboutToHide, this, [opened] { opened(false); });
    // A menu deleted while open must not stay in the set, or the set would never empty again and
    // each refresh() would ask the clipboard.
    connect(menu, &QObject::destroyed, this, [this, menu] { m_openMenus.remove(menu); });
}

void TextCommands::track(QWidget* focused)
{
    // A menu or a popup taking the focus for a moment leaves the commands on their field.
    if (focused && !isText(focused) && focused->window()->windowType() == Qt::Popup)
        return;
    // The old field's connections go first; otherwise its changes would still call refresh() after
    // the focus has moved on.
    for (const QMetaObject::Connection& connection : std::as_const(m_watching))
        disconnect(connection);
    m_watching.clear();
    // isText() is false for null, so losing the focus altogether also clears the target and turns
    // the actions off.
    m_target = isText(focused) ? focused : nullptr;
    auto watch = [this](auto* sender, auto signal) {
        m_watching << connect(sender, signal, this, &TextCommands::refresh);
    };
    if (auto* line = qobject_cast<QLineEdit*>(m_target.data())) {
        // A line edit has no signal for undo or redo becoming available, so text changes stand in
        // for it.
        watch(line, &QLineEdit::textChanged);
        watch(line, &QLineEdit::selectionChanged);
    } else if (auto* text = qobject_cast<QTextEdit*>(m_target.data())) {
        watch(text, &QTextEdit::undoAvailable);
        watch(text, &QTextEdit::redoAvailable);
        watch(text, &QTextEdit::copyAvailable);
        watch(text, &QTextEdit::textChanged);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_target.data())) {
        watch(plain, &QPlainTextEdit::undoAvailable);
        watch(plain, &QPlainTextEdit::redoAvailable);
        watch(plain, &QPlainTextEdit::copyAvailable);
        watch(plain, &QPlainTextEdit::textChanged);
    }
    refresh();
}

void TextCommands::refresh()
{
    const State state = stateOf(m_target.data(), !m_openMenus.isEmpty());
    action(Command::undo)->setEnabled(state.undo);
    action(Command::redo)->setEnabled(state.redo);
    action(Command::cut)->setEnabled(state.cut);
    action(Command::copy)->setEnabled(state.copy);
    action(Command::paste)->setEnabled(state.paste);
    action(Command::selectAll)->setEnabled(state.selectAll);
}

void TextCommands::run(Command command)
{
    QWidget* target = m_target.data();
    // The target is a QPointer and turns null when the field is deleted, while the actions may
    // still be enabled from the last refresh().
    if (!target || !action(command)->isEnabled())
        return;
    // These must be the exact slot names: invokeMethod looks them up at run time, so a misspelt
    // one still compiles and then does nothing but warn.
    static constexpr std::array<const char*, 6> names{"undo", "redo", "cut", "copy", "paste", "selectAll"};
    // The three kinds of field share these slots by name.
    QMetaObject::invokeMethod(target, names.at(std::size_t(command)));
    refresh();
}
