#pragma once

#include "features/terminal/TerminalFaint.h"
#include "features/terminal/TerminalGuard.h"
#include "features/terminal/TerminalLine.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <array>
#include <deque>
#include <functional>

#include <vterm.h>

// The state of a terminal: the grid of the primary or alternate screen, the cursor, the
// modes the program asked for, and the lines that scrolled off the top. Bytes from the
// program go in through write(); what the terminal sends back (keys, pastes, mouse reports
// and answers to the program's queries) comes out through the output callback.
class TerminalScreen {
public:
    static constexpr int scrollbackLimit = 10000;
    // libvterm draws a wide glyph's second half into the next column even when there is
    // none, through a null cell.
    static constexpr int fewestColumns = 2;

    TerminalScreen(int rows, int cols);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    void write(const char* bytes, size_t length);
    void write(const QByteArray& bytes) { write(bytes.constData(), size_t(bytes.size())); }
    void resize(int rows, int cols);
    int rows() const { return m_rows; }
    int cols() const { return m_cols; }

    // Bytes for the program.
    void setOutput(std::function<void(const char*, size_t)> output) { m_output = std::move(output); }
    // Called when something on screen changed (once per write at most).
    void setDamageHandler(std::function<void()> handler) { m_onDamage = std::move(handler); }

    // Input, encoded for the modes the program set (cursor keys, bracketed paste, mouse).
    void key(VTermKey key, VTermModifier modifiers);
    void character(uint32_t c, VTermModifier modifiers);
    void paste(const QString& text);
    // Bytes exactly as given.
    void sendRaw(const QByteArray& bytes);
    void mouseMove(int row, int col, VTermModifier modifiers);
    void mouseButton(int button, bool pressed, VTermModifier modifiers);
    void focus(bool in);

    // Default colours and the sixteen ANSI ones; the rest of the 256 are the standard cube
    // and greys. Everything already on screen or in scrollback follows at its next paint.
    void setPalette(QColor foreground, QColor background, const std::array<QColor, 16>& ansi);
    QColor foreground() const { return m_foreground; }
    QColor background() const { return m_background; }
    // A cell colour as shown: default colours are the current ones, indexed ones the palette's.
    QColor color(VTermColor color, bool isForeground) const;

    // Rows of the current screen, from 0 at the top.
    TerminalLine screenLine(int row) const;
    QString rowText(int row) const;
    VTermScreenCell cell(int row, int col) const;

    // Oldest first; the newest is the line that left the screen last.
    int scrollbackCount() const { return int(m_scrollback.size()); }
    const TerminalLine& scrollbackLine(int index) const { return m_scrollback[size_t(index)]; }
    // The number of the screen's top row, counting from the terminal's first line: it grows
    // by one for every line that scrolls off, so a reader can tell how far content moved.
    qint64 firstScreenLine() const { return m_firstLine; }
    qsizetype scrollbackMemory() const;

    VTermPos cursor() const { return m_cursor; }
    bool cursorVisible() const { return m_cursorVisible; }
    bool altScreen() const { return m_altScreen; }
    // What the program asked for: none, clicks, drags or all motion.
    int mouseMode() const { return m_mouseMode; }
    bool reverseVideo() const { return m_reverse; }

private:
    static int onDamage(VTermRect rect, void* user);
    static int onMoveCursor(VTermPos pos, VTermPos old, int visible, void* user);
    static int onTermProp(VTermProp prop, VTermValue* value, void* user);
    static int onPushLine(int cols, const VTermScreenCell* cells, void* user);
    static int onPopLine(int cols, VTermScreenCell* cells, void* user);
    static void onOutput(const char* bytes, size_t length, void* user);

    VTerm* m_vterm;
    VTermScreen* m_screen;
    VTermState* m_state;
    int m_rows;
    int m_cols;
    std::function<void(const char*, size_t)> m_output;
    std::function<void()> m_onDamage;
    TerminalFaint m_faint;
    TerminalGuard m_guard;
    bool m_damaged = false;
    std::deque<TerminalLine> m_scrollback;
    qint64 m_firstLine = 0;
    VTermPos m_cursor{0, 0};
    bool m_cursorVisible = true;
    bool m_altScreen = false;
    bool m_reverse = false;
    int m_mouseMode = VTERM_PROP_MOUSE_NONE;
    QColor m_foreground{0xE6, 0xE6, 0xE6};
    QColor m_background{0x05, 0x08, 0x13};
};
