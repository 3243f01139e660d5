#include "features/terminal/TerminalKeys.h"

#include "features/terminal/TerminalScreen.h"

#include <QKeyEvent>

namespace TerminalKeys {

namespace {

VTermKey specialKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VTERM_KEY_ENTER;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VTERM_KEY_TAB;
    case Qt::Key_Backspace:
        return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape:
        return VTERM_KEY_ESCAPE;
    case Qt::Key_Up:
        return VTERM_KEY_UP;
    case Qt::Key_Down:
        return VTERM_KEY_DOWN;
    case Qt::Key_Left:
        return VTERM_KEY_LEFT;
    case Qt::Key_Right:
        return VTERM_KEY_RIGHT;
    case Qt::Key_Insert:
        return VTERM_KEY_INS;
    case Qt::Key_Delete:
        return VTERM_KEY_DEL;
    case Qt::Key_Home:
        return VTERM_KEY_HOME;
    case Qt::Key_End:
        return VTERM_KEY_END;
    case Qt::Key_PageUp:
        return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown:
        return VTERM_KEY_PAGEDOWN;
    default:
        break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return VTermKey(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
    return VTERM_KEY_NONE;
}

// Ctrl with a letter or one of @[\]^_ and space is the classic control byte, which shells
// understand; the encoding libvterm picks for some of them (Ctrl+I, Ctrl+M, Ctrl+[) is not.
int controlByte(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key - Qt::Key_A + 1;
    switch (key) {
    case Qt::Key_At:
    case Qt::Key_Space:
    case Qt::Key_2:
        return 0;
    case Qt::Key_BracketLeft:
        return 0x1b;
    case Qt::Key_Backslash:
        return 0x1c;
    case Qt::Key_BracketRight:
        return 0x1d;
    case Qt::Key_AsciiCircum:
        return 0x1e;
    case Qt::Key_Underscore:
    case Qt::Key_Slash:
    case Qt::Key_Minus:
        return 0x1f;
    case Qt::Key_Question:
        return 0x7f;
    default:
        return -1;
    }
}

} // namespace

VTermModifier modifiers(Qt::KeyboardModifiers modifiers)
{
    int mod = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier)
        mod |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::AltModifier)
        mod |= VTERM_MOD_ALT;
    if (modifiers & Qt::ControlModifier)
        mod |= VTERM_MOD_CTRL;
    return VTermModifier(mod);
}

bool send(const QKeyEvent& event, TerminalScreen& screen)
{
    const int key = event.key();
    const Qt::KeyboardModifiers qtModifiers = event.modifiers();
    VTermModifier mod = modifiers(qtModifiers);

    const VTermKey special = specialKey(key);
    if (special != VTERM_KEY_NONE) {
        if (key == Qt::Key_Backtab)
            mod = VTermModifier(mod | VTERM_MOD_SHIFT);
        screen.key(special, mod);
        return true;
    }

    if (qtModifiers & Qt::ControlModifier) {
        const int control = controlByte(key);
        if (control >= 0) {
            QByteArray bytes = (qtModifiers & Qt::AltModifier) ? QByteArray("\x1b") : QByteArray();
            bytes.append(char(control));
            screen.sendRaw(bytes);
            return true;
        }
    }

    const QString text = event.text();
    if (text.isEmpty())
        return false;
    // Alt sends ESC before the character; the character itself is what the layout typed.
    const VTermModifier textModifiers = VTermModifier(mod & VTERM_MOD_ALT);
    bool sent = false;
    for (const uint c : text.toUcs4()) {
        if (c < 0x20 || c == 0x7f)
            continue;
        screen.character(c, textModifiers);
        sent = true;
    }
    return sent;
}

bool takesShortcut(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier)) || (modifiers & Qt::ShiftModifier))
        return false;
    if (modifiers == Qt::ControlModifier) {
        if (event.key() == Qt::Key_Q)
            return false;
        // Ctrl with a key that makes no control byte (a comma, a digit) means nothing more
        // to a shell than the key alone: the application's shortcut for it wins, and an
        // unbound one still reaches the terminal.
        if (controlByte(event.key()) < 0 && specialKey(event.key()) == VTERM_KEY_NONE)
            return false;
    }
    return true;
}

} // namespace TerminalKeys
