#include "features/terminal/TerminalScreen.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype inputPiece = 16 * 1024;

VTermColor toVTerm(const QColor& color)
{
    VTermColor c;
    vterm_color_rgb(&c, uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue()));
    return c;
}

} // namespace

TerminalScreen::TerminalScreen(int rows, int cols)
    : m_vterm(vterm_new(qMax(1, rows), qMax(fewestColumns, cols)))
    , m_screen(vterm_obtain_screen(m_vterm))
    , m_state(vterm_obtain_state(m_vterm))
    , m_rows(qMax(1, rows))
    , m_cols(qMax(fewestColumns, cols))
{
    static const VTermScreenCallbacks screenCallbacks = [] {
        VTermScreenCallbacks c{};
        c.damage = &TerminalScreen::onDamage;
        c.movecursor = &TerminalScreen::onMoveCursor;
        c.settermprop = &TerminalScreen::onTermProp;
        c.sb_pushline = &TerminalScreen::onPushLine;
        c.sb_popline = &TerminalScreen::onPopLine;
        return c;
    }();
    vterm_set_utf8(m_vterm, 1);
    vterm_output_set_callback(m_vterm, &TerminalScreen::onOutput, this);
    vterm_screen_set_callbacks(m_screen, &screenCallbacks, this);
    vterm_screen_set_damage_merge(m_screen, VTERM_DAMAGE_ROW);
    vterm_screen_enable_altscreen(m_screen, 1);
    vterm_state_set_bold_highbright(m_state, 1);
    vterm_screen_reset(m_screen, 1);
}

TerminalScreen::~TerminalScreen() { vterm_free(m_vterm); }

void TerminalScreen::write(const char* bytes, size_t length)
{
    // libvterm copies a run of text onto the stack at four bytes a byte of input, so a few
    // megabytes in one call overflow it; a sequence cut between pieces is resumed.
    const QByteArrayView input = m_guard.filter(m_faint.rewrite(bytes, length));
    for (qsizetype at = 0; at < input.size();) {
        const qsizetype end = TerminalGuard::pieceEnd(input, at, inputPiece);
        vterm_input_write(m_vterm, input.data() + at, size_t(end - at));
        at = end;
    }
    vterm_screen_flush_damage(m_screen);
    if (m_damaged) {
        m_damaged = false;
        if (m_onDamage)
            m_onDamage();
    }
}

void TerminalScreen::resize(int rows, int cols)
{
    rows = qMax(1, rows);
    cols = qMax(fewestColumns, cols);
    if (rows == m_rows && cols == m_cols)
        return;
    m_rows = rows;
    m_cols = cols;
    vterm_set_size(m_vterm, rows, cols);
    write(nullptr, 0);
}

void TerminalScreen::key(VTermKey key, VTermModifier modifiers) { vterm_keyboard_key(m_vterm, key, modifiers); }

void TerminalScreen::character(uint32_t c, VTermModifier modifiers) { vterm_keyboard_unichar(m_vterm, c, modifiers); }

void TerminalScreen::paste(const QString& text)
{
    QString normalized = text;
    // The Return key sends a carriage return; so does a pasted line break.
    normalized.replace(u"\r\n"_s, u"\r"_s).replace(u'\n', u'\r');
    // Inside a bracketed paste, an end marker in the text would let the rest run as typed.
    normalized.remove(u"\x1b[201~"_s);
    // Nor may one come back from pieces the removal joins, or be spelled another way: pasted
    // text is text, and no escape or C1 control (the eight-bit CSI among them) gets through.
    normalized.removeIf([](QChar c) { return c == u'\x1b' || (c.unicode() >= 0x80 && c.unicode() <= 0x9F); });
    // The pty's line discipline turns ^C, ^\ and ^Z into signals and throws away what is
    // queued, the paste's start marker with it, so that the rest would arrive as typed keys
    // and a pasted line break would press Return. Of the C0 controls only tab and the
    // carriage return that stands for a line break are pasted.
    normalized.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\r'; });
    const QByteArray bytes = normalized.toUtf8();
    vterm_keyboard_start_paste(m_vterm);
    if (m_output)
        m_output(bytes.constData(), size_t(bytes.size()));
    vterm_keyboard_end_paste(m_vterm);
}

void TerminalScreen::sendRaw(const QByteArray& bytes)
{
    if (m_output && !bytes.isEmpty())
        m_output(bytes.constData(), size_t(bytes.size()));
}

void TerminalScreen::mouseMove(int row, int col, VTermModifier modifiers)
{
    vterm_mouse_move(m_vterm, row, col, modifiers);
}

void TerminalScreen::mouseButton(int button, bool pressed, VTermModifier modifiers)
{
    vterm_mouse_button(m_vterm, button, pressed, modifiers);
}

void TerminalScreen::focus(bool in)
{
    if (in)
        vterm_state_focus_in(m_state);
    else
        vterm_state_focus_out(m_state);
}

void TerminalScreen::setPalette(QColor foreground, QColor background, const std::array<QColor, 16>& ansi)
{
    m_foreground = foreground;
    m_background = background;
    const VTermColor fg = toVTerm(foreground);
    const VTermColor bg = toVTerm(background);
    vterm_state_set_default_colors(m_state, &fg, &bg);
    for (int i = 0; i < 16; ++i) {
        const VTermColor c = toVTerm(ansi[size_t(i)]);
        vterm_state_set_palette_color(m_state, i, &c);
    }
    m_damaged = true;
    write(nullptr, 0);
}

QColor TerminalScreen::color(VTermColor color, bool isForeground) const
{
    if (VTERM_COLOR_IS_DEFAULT_FG(&color) && isForeground)
        return m_foreground;
    if (VTERM_COLOR_IS_DEFAULT_BG(&color) && !isForeground)
        return m_background;
    if (VTERM_COLOR_IS_DEFAULT_FG(&color))
        return m_foreground;
    if (VTERM_COLOR_IS_DEFAULT_BG(&color))
        return m_background;
    vterm_screen_convert_color_to_rgb(m_screen, &color);
    return QColor(color.rgb.red, color.rgb.green, color.rgb.blue);
}

VTermScreenCell TerminalScreen::cell(int row, int col) const
{
    VTermScreenCell cell{};
    vterm_screen_get_cell(m_screen, VTermPos{row, col}, &cell);
    return cell;
}

TerminalLine TerminalScreen::screenLine(int row) const
{
    // One row of cells on the stack: terminals wider than this are cut.
    constexpr int maxCols = 1024;
    VTermScreenCell cells[maxCols];
    const int count = qMin(m_cols, maxCols);
    for (int col = 0; col < count; ++col)
        vterm_screen_get_cell(m_screen, VTermPos{row, col}, &cells[col]);
    return TerminalLine::fromCells(cells, count);
}

QString TerminalScreen::rowText(int row) const { return screenLine(row).text; }

qsizetype TerminalScreen::scrollbackMemory() const
{
    qsizetype bytes = 0;
    for (const TerminalLine& line : m_scrollback)
        bytes += line.memoryUse();
    return bytes;
}

int TerminalScreen::onDamage(VTermRect, void* user)
{
    static_cast<TerminalScreen*>(user)->m_damaged = true;
    return 1;
}

int TerminalScreen::onMoveCursor(VTermPos pos, VTermPos, int visible, void* user)
{
    auto* self = static_cast<TerminalScreen*>(user);
    self->m_cursor = pos;
    self->m_cursorVisible = visible != 0;
    self->m_damaged = true;
    return 1;
}

int TerminalScreen::onTermProp(VTermProp prop, VTermValue* value, void* user)
{
    auto* self = static_cast<TerminalScreen*>(user);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        self->m_cursorVisible = value->boolean != 0;
        break;
    case VTERM_PROP_ALTSCREEN:
        self->m_altScreen = value->boolean != 0;
        break;
    case VTERM_PROP_MOUSE:
        self->m_mouseMode = value->number;
        break;
    case VTERM_PROP_REVERSE:
        self->m_reverse = value->boolean != 0;
        break;
    default:
        break;
    }
    self->m_damaged = true;
    return 1;
}

int TerminalScreen::onPushLine(int cols, const VTermScreenCell* cells, void* user)
{
    auto* self = static_cast<TerminalScreen*>(user);
    self->m_scrollback.push_back(TerminalLine::fromCells(cells, cols));
    if (self->m_scrollback.size() > size_t(scrollbackLimit))
        self->m_scrollback.pop_front();
    ++self->m_firstLine;
    return 1;
}

int TerminalScreen::onPopLine(int cols, VTermScreenCell* cells, void* user)
{
    auto* self = static_cast<TerminalScreen*>(user);
    if (self->m_scrollback.empty())
        return 0;
    VTermColor fg;
    VTermColor bg;
    vterm_state_get_default_colors(self->m_state, &fg, &bg);
    self->m_scrollback.back().toCells(cells, cols, fg, bg);
    self->m_scrollback.pop_back();
    --self->m_firstLine;
    return 1;
}

void TerminalScreen::onOutput(const char* bytes, size_t length, void* user)
{
    auto* self = static_cast<TerminalScreen*>(user);
    if (self->m_output)
        self->m_output(bytes, length);
}
