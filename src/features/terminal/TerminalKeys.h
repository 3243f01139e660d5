#pragma once

#include <Qt>

#include <vterm.h>

class QKeyEvent;
class TerminalScreen;

// How key presses become the bytes a program on a terminal expects.
namespace TerminalKeys {

// Sends the key to the screen's program, encoded for the modes it set; false when the key
// means nothing to a terminal (a lone modifier, an unknown key).
bool send(const QKeyEvent& event, TerminalScreen& screen);

// The modifier mask libvterm takes, for keys and the mouse alike.
VTermModifier modifiers(Qt::KeyboardModifiers modifiers);

// Whether the terminal keeps a key combination from the application's shortcuts while it
// has the focus: every Ctrl or Alt combination without Shift, but the quit (Ctrl+Q) and
// Ctrl with a key that makes no control byte, such as Ctrl+, or Ctrl+1.
bool takesShortcut(const QKeyEvent& event);

} // namespace TerminalKeys
