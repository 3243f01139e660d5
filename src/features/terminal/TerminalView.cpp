/*
 * Shows a terminal grid in a widget and carries input to the program running in it. Bytes from the
 * process go into the screen model, which reports damage; damage starts a short timer, and its end
 * causes one repaint of the whole view. Keys, pasted text and mouse reports go to the screen
 * model, whose output comes back through a callback and is written to the process. Scrolling and
 * selection share absolute line numbers, with `m_offset` counting the lines scrolled back from the
 * live screen. Cell sizes come from the font, so a new font or widget size leads to a new grid.
 */
#include "features/terminal/TerminalView.h"

#include "features/terminal/TerminalKeys.h"
#include "features/terminal/TerminalShapes.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleHints>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Integer division makes this 16 ms.
constexpr int frameIntervalMs = 1000 / 60;
constexpr int wheelLines = 3;

// Judges only the first UTF-16 unit. Empty text is no word character, which ends the walks in
// `selectAround`; a high surrogate counts as one, so characters beyond the 16-bit range don't
// break a word.
bool isWordCharacter(QStringView text)
{
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    return c.isLetterOrNumber() || u"-_./~:@%+#=?&"_s.contains(c) || c.isHighSurrogate();
}

// Returns 0 for a button without a number here, and the callers then send no button event. The
// wheel uses 4 and 5 directly.
int vtermButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    case Qt::RightButton:
        return 3;
    default:
        return 0;
    }
}

// Faint text: its colour a little over halfway from the background.
QColor faded(const QColor& fg, const QColor& bg)
{
    // Integer mixing at 55 percent of the way to the text colour, in either direction: 200 on 0
    // gives 110, and 0 on 200 gives 90.
    const auto mix = [](int f, int b) { return b + (f - b) * 11 / 20; };
    return QColor(mix(fg.red(), bg.red()), mix(fg.green(), bg.green()), mix(fg.blue(), bg.blue()));
}

} // namespace

const QStringList& TerminalView::fallbackFamilies()
{
    static const QStringList families = {u"DejaVu Sans Mono"_s, u"Symbola"_s, u"WenQuanYi Micro Hei Mono"_s};
    return families;
}

TerminalView::TerminalView(QWidget* parent)
    : QWidget(parent)
    , m_screen(24, 80)
    , m_process(new TerminalProcess(this))
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt doesn't clear the widget before painting, so `paintEvent` has to fill the whole of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setCursor(Qt::IBeamCursor);
    // Move events then arrive only while a button is held, which is what dragging needs.
    setMouseTracking(false);

    // Single shot, so a burst of damage ends in one repaint and an idle terminal causes none.
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setInterval(frameIntervalMs);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] { update(); });

    m_screen.setOutput([this](const char* bytes, size_t length) { sendToProgram(bytes, length); });
    m_screen.setDamageHandler([this] { damaged(); });
    connect(m_process, &TerminalProcess::received, this, &TerminalView::received);
    // These values have no alpha bits; QColor ignores alpha when built from a QRgb and makes the
    // colour opaque.
    static constexpr std::array<QRgb, 16> standard = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD,
                                                      0x00CDCD, 0xE5E5E5, 0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00,
                                                      0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    for (size_t i = 0; i < standard.size(); ++i)
        m_ansi[i] = QColor(standard[i]);
    // The screen's own foreground and background are passed back to it, so only the sixteen
    // colours change.
    m_screen.setPalette(m_screen.foreground(), m_screen.background(), m_ansi);
    setTerminalFont(QFont(u"monospace"_s));
    resize(sizeHint());
}

TerminalView::~TerminalView() = default;

void TerminalView::setTerminalFont(const QFont& font)
{
    // The index is made of style bits, 1 for bold and 2 for italic, so 3 is bold italic.
    // `paintLine` and `paintCursor` build the same index from a cell's attributes.
    for (int i = 0; i < 4; ++i) {
        QFont f = font;
        QStringList families = font.families().isEmpty() ? QStringList{font.family()} : font.families();
        for (const QString& family : fallbackFamilies()) {
            // Fallbacks go after the chosen families, so they serve only for characters those
            // lack, and a family already listed keeps its place.
            if (!families.contains(family, Qt::CaseInsensitive))
                families.append(family);
        }
        f.setFamilies(families);
        f.setBold(i & 1);
        f.setItalic(i & 2);
        // Kerning would shift letters off the columns.
        f.setKerning(false);
        m_fonts[size_t(i)] = f;
    }
    const QFontMetricsF metrics(m_fonts[0]);
    // The width stays fractional and comes from the regular font alone. The lower bounds here and
    // for the height keep `updateGridSize` from dividing by zero.
    m_cellWidth = qMax(1.0, metrics.horizontalAdvance(u'M'));
    // The remembered answers were measured with the old font and cell width.
    m_fitsCell.assign(m_fitsCell.size(), unknownFit);
    m_cellHeight = qMax(1, int(std::ceil(metrics.height())));
    m_ascent = int(std::round(metrics.ascent()));
    updateGridSize();
    // Needed even if the grid keeps its size, because `updateGridSize` then returns early and the
    // glyphs have still changed.
    update();
}

void TerminalView::setColors(QColor foreground, QColor background, QColor caret, QColor selection)
{
    m_caret = caret;
    m_selectionColor = selection;
    m_screen.setPalette(foreground, background, m_ansi);
    update();
}

void TerminalView::setAnsiColors(const std::array<QColor, 16>& colors)
{
    m_ansi = colors;
    m_screen.setPalette(m_screen.foreground(), m_screen.background(), m_ansi);
    update();
}

void TerminalView::startProcess(const TerminalProcess::Launch& launch)
{
    // A failed start is shown as text in the terminal itself. The process gets the current grid
    // size from the start; later changes reach it through `updateGridSize`.
    if (const auto error = m_process->start(launch, m_screen.rows(), m_screen.cols()))
        m_screen.write(error->toUtf8() + "\r\n");
}

void TerminalView::terminate() { m_process->terminate(); }

void TerminalView::received(const QByteArray& bytes) { m_screen.write(bytes); }

void TerminalView::damaged()
{
    // Keep scrolled-back text where it is while new lines push it up.
    const qint64 first = m_screen.firstScreenLine();
    // `m_offset` counts from the live screen, so it must grow with the output. With the first
    // screen line at 100 and an offset of 10 the view starts at 90; after 3 new lines it is 103
    // and 13, still 90. The cap is the number of lines kept.
    if (m_offset > 0 && first > m_lastFirstLine)
        m_offset = int(qMin<qint64>(m_offset + (first - m_lastFirstLine), m_screen.scrollbackCount()));
    // Recorded even when not scrolled back, or a later scroll would count old output as new.
    m_lastFirstLine = first;
    if (m_screen.altScreen())
        m_offset = 0;
    // A running timer is left alone: restarting it on each damage would put off the repaint for as
    // long as output keeps coming.
    if (!m_frameTimer.isActive())
        m_frameTimer.start();
}

void TerminalView::sendToProgram(const char* bytes, size_t length)
{
    // A copy of the bytes, so the data handed on does not depend on the caller's buffer. The same
    // bytes go to the process and out through the signal.
    const QByteArray data(bytes, qsizetype(length));
    m_process->write(data);
    emit input(data);
}

void TerminalView::updateGridSize()
{
    // Padding is taken off both sides and partial cells are dropped. The lower bounds keep the
    // grid usable when the widget is tiny.
    const int rows = qMax(1, (height() - 2 * padding) / m_cellHeight);
    const int cols = qMax(TerminalScreen::fewestColumns, int((width() - 2 * padding) / m_cellWidth));
    // Small changes of the widget's size often leave the grid as it is; returning here keeps the
    // selection and spares the process a resize.
    if (rows == m_screen.rows() && cols == m_screen.cols())
        return;
    // The selection's points are lines and columns of the old grid.
    m_selection = {};
    m_screen.resize(rows, cols);
    // Read after the resize, so that `damaged` doesn't take a shift caused by it for new output.
    m_lastFirstLine = m_screen.firstScreenLine();
    m_offset = qMin(m_offset, m_screen.scrollbackCount());
    m_process->resize(rows, cols);
}

void TerminalView::resizeEvent(QResizeEvent*) { updateGridSize(); }

void TerminalView::scrollTo(int offset)
{
    // The alternate screen is shown without scrollback, so its offset is held at 0. Otherwise
    // callers may pass values out of range: the wheel and page keys rely on this clamp.
    offset = m_screen.altScreen() ? 0 : qBound(0, offset, m_screen.scrollbackCount());
    if (offset == m_offset)
        return;
    m_offset = offset;
    update();
}

// The absolute number of the first line shown. Numbers stay with their text as the screen moves
// on, which is why selections are kept in them.
qint64 TerminalView::topLine() const { return m_screen.firstScreenLine() - m_offset; }

TerminalLine TerminalView::lineAt(qint64 number) const
{
    const qint64 first = m_screen.firstScreenLine();
    if (number >= first)
        return number - first < m_screen.rows() ? m_screen.screenLine(int(number - first)) : TerminalLine();
    const qint64 index = number - (first - m_screen.scrollbackCount());
    return index >= 0 ? m_screen.scrollbackLine(int(index)) : TerminalLine();
}

void TerminalView::paintEvent(QPaintEvent*)
{
    ++m_frames;
    // This paint shows the pending damage as well, so the waiting frame isn't needed.
    m_frameTimer.stop();
    QPainter painter(this);
    painter.fillRect(rect(), m_screen.reverseVideo() ? m_screen.foreground() : m_screen.background());
    // From here on the row and cursor painting works in grid coordinates with 0, 0 at the first
    // cell; `pointAt` takes the same padding off for the mouse.
    painter.translate(padding, padding);
    const qint64 top = topLine();
    for (int row = 0; row < m_screen.rows(); ++row)
        paintLine(painter, lineAt(top + row), top + row, row * m_cellHeight);
    paintCursor(painter);
}

// Paints in layers: the backgrounds of the whole row, then the selection, then the text. Ink that
// reaches over its cell is thus not cut off by the next run's background, and selected text stays
// readable on the selection's colour.
void TerminalView::paintLine(QPainter& painter, const TerminalLine& line, qint64 number, int y)
{
    const bool screenReverse = m_screen.reverseVideo();
    for (const TerminalLine::Run& run : line.runs) {
        QColor fg = m_screen.color(run.fg, true);
        QColor bg = m_screen.color(run.bg, false);
        const bool defaultBg = VTERM_COLOR_IS_DEFAULT_BG(&run.bg);
        bool reverse = (run.flags & TerminalLine::reverse) != 0;
        if (screenReverse)
            reverse = !reverse;
        if (reverse)
            std::swap(fg, bg);
        const QRectF box(run.column * m_cellWidth, y, run.cells * m_cellWidth, m_cellHeight);
        if (reverse || !defaultBg)
            painter.fillRect(box, bg);
    }
    int from = 0;
    int to = 0;
    // Gives the selected columns of this line, with `to` exclusive; an empty range paints nothing.
    m_selection.columns(number, m_screen.cols(), &from, &to);
    if (to > from)
        painter.fillRect(QRectF(from * m_cellWidth, y, (to - from) * m_cellWidth, m_cellHeight), m_selectionColor);

    for (const TerminalLine::Run& run : line.runs) {
        QColor fg = m_screen.color(run.fg, true);
        QColor bg = m_screen.color(run.bg, false);
        bool reverse = (run.flags & TerminalLine::reverse) != 0;
        if (screenReverse)
            reverse = !reverse;
        if (reverse)
            std::swap(fg, bg);
        // Done after the swap, so that reversed text fades toward the colour it now stands on.
        if (run.flags & TerminalLine::faint)
            fg = faded(fg, bg);
        const QStringView text = QStringView(line.text).mid(run.textStart, run.textLength);
        const qreal x = run.column * m_cellWidth;
        const int style = ((run.flags & TerminalLine::bold) ? 1 : 0) | ((run.flags & TerminalLine::italic) ? 2 : 0);
        // Blank text needs no drawing, but an underline or strike below still runs across it.
        if (!text.trimmed().isEmpty()) {
            painter.setFont(m_fonts[size_t(style)]);
            painter.setPen(fg);
            // A cluster is drawn in one call, because its text can't be split into one unit per
            // cell as the branch below does.
            if (run.flags & TerminalLine::cluster) {
                painter.drawText(QPointF(x, y + m_ascent), text.toString());
            } else {
                // A character the font lacks comes from a fallback font of another width, and
                // box lines are drawn: each gets its own cell, so the row stays on the grid.
                qsizetype from = 0;
                // Stretches of fitting characters are drawn together, and the loop goes one past
                // the end to flush the last. In "ab─c" the line at 2 first flushes "ab" at column
                // 0, then gets its own cell, and the step at 4 flushes "c" at column 3.
                for (qsizetype i = 0; i <= text.size(); ++i) {
                    if (i < text.size() && !TerminalShapes::drawn(text[i].unicode()) && fitsCell(text[i]))
                        continue;
                    if (i > from) {
                        painter.drawText(QPointF(x + from * m_cellWidth, y + m_ascent),
                                         text.mid(from, i - from).toString());
                    }
                    if (i < text.size()) {
                        const QRectF cell(x + i * m_cellWidth, y, m_cellWidth, m_cellHeight);
                        paintCharacter(painter, text[i], cell, m_fonts[size_t(style)], fg);
                    }
                    from = i + 1;
                }
            }
        }
        if (run.flags & (TerminalLine::underline | TerminalLine::strike)) {
            const qreal width = run.cells * m_cellWidth;
            painter.setPen(QPen(fg, 1));
            if (run.flags & TerminalLine::underline)
                painter.drawLine(QPointF(x, y + m_ascent + 1.5), QPointF(x + width, y + m_ascent + 1.5));
            if (run.flags & TerminalLine::strike) {
                // Three tenths of the ascent above the baseline.
                const qreal mid = y + m_ascent - m_ascent * 0.3;
                painter.drawLine(QPointF(x, mid), QPointF(x + width, mid));
            }
        }
    }
}

void TerminalView::paintCursor(QPainter& painter)
{
    // The cursor belongs to the live screen, so a scrolled-back view doesn't show it.
    if (!m_screen.cursorVisible() || m_offset > 0)
        return;
    const VTermPos pos = m_screen.cursor();
    const VTermScreenCell cell = m_screen.cell(pos.row, pos.col);
    const int cells = cell.width == 2 ? 2 : 1;
    const QRectF box(pos.col * m_cellWidth, pos.row * m_cellHeight, cells * m_cellWidth, m_cellHeight);
    const QFont& font = m_fonts[(cell.attrs.bold ? 1 : 0) | (cell.attrs.italic ? 2 : 0)];
    // Text still being composed replaces the cursor. It is laid over the cells from the cursor on,
    // as wide as it measures and underlined, and it is only shown here: `inputMethodEvent` sends
    // nothing until the text is committed.
    if (!m_preedit.isEmpty()) {
        painter.setFont(m_fonts[0]);
        const QRectF area(box.topLeft(), QSizeF(QFontMetricsF(m_fonts[0]).horizontalAdvance(m_preedit), m_cellHeight));
        painter.fillRect(area, m_screen.background());
        painter.setPen(m_screen.foreground());
        painter.drawText(QPointF(box.left(), box.top() + m_ascent), m_preedit);
        painter.drawLine(area.bottomLeft() - QPointF(0, 1), area.bottomRight() - QPointF(0, 1));
        return;
    }
    // An outline instead of a block tells that keys go elsewhere. The half pixel inward puts a
    // line one pixel wide inside the cell.
    if (!hasFocus()) {
        painter.setPen(QPen(m_caret, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    // The block covers the character painted by `paintLine`, so the character is drawn again on
    // top in the background colour.
    painter.fillRect(box, m_caret);
    QString text;
    // A cell holds a base character and its combining marks, ended by a zero unless the array is
    // full.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
        text += QString::fromUcs4(reinterpret_cast<const char32_t*>(&cell.chars[i]), 1);
    // The same choice as in `paintLine`, so a character doesn't jump or change shape when the
    // cursor is on it. Wide cells, surrogate pairs and combined characters are drawn as plain
    // text.
    if (text.size() == 1 && cells == 1 && (TerminalShapes::drawn(text[0].unicode()) || !fitsCell(text[0]))) {
        paintCharacter(painter, text[0], box, font, m_screen.background());
    } else if (!text.trimmed().isEmpty()) {
        painter.setFont(font);
        painter.setPen(m_screen.background());
        painter.drawText(QPointF(box.left(), box.top() + m_ascent), text);
    }
}

void TerminalView::paintCharacter(QPainter& painter, QChar c, const QRectF& cell, const QFont& font, const QColor& color)
{
    if (TerminalShapes::drawn(c.unicode())) {
        TerminalShapes::draw(painter, c.unicode(), cell, color);
        return;
    }
    if (c.isSpace())
        return;
    painter.setFont(font);
    painter.setPen(color);
    // Its ink centred in the cell, on the baseline; ink larger than the cell (symbols from a
    // fallback font are often drawn wide) is scaled down about the cell's middle to fit it,
    // rather than spilling over a neighbour.
    const QString text(c);
    // Measured from the text's origin on the baseline, so `left()` may be other than 0 and has to
    // be taken off when centring.
    const QRectF ink = QFontMetricsF(font).boundingRect(c);
    // A pixel to spare, for the edges' smoothing.
    const QSizeF room(m_cellWidth - 1, m_cellHeight - 1);
    // Never above 1, so small ink isn't enlarged, and the lower bounds avoid a division by zero
    // for empty ink. In a cell of 9 by 18, ink of 12 by 10 has room for 8 by 17 and is scaled by 8
    // / 12.
    const qreal scale = qMin(1.0, qMin(room.width() / qMax(1.0, ink.width()), room.height() / qMax(1.0, ink.height())));
    if (scale == 1.0) {
        // With a cell 9 wide and ink 5 wide that starts at 1, the origin goes to 1 and the ink
        // fills 2 to 7.
        painter.drawText(QPointF(cell.left() + (m_cellWidth - ink.width()) / 2 - ink.left(), cell.top() + m_ascent), text);
        return;
    }
    painter.save();
    painter.translate(cell.center());
    painter.scale(scale, scale);
    // The origin now lies at the cell's middle, so drawing from minus the ink's centre centres it
    // both ways; the baseline is given up for scaled characters.
    painter.drawText(-ink.center(), text);
    painter.restore();
}

// Measures each character once per font and remembers the answer by its UTF-16 unit;
// `setTerminalFont` resets them. Only the regular font is measured, and its answer stands for bold
// and italic too.
bool TerminalView::fitsCell(QChar c) const
{
    quint8& known = m_fitsCell[c.unicode()];
    if (known == unknownFit)
        known = qAbs(QFontMetricsF(m_fonts[0]).horizontalAdvance(c) - m_cellWidth) < 0.01 ? fits : doesNotFit;
    return known == fits;
}

bool TerminalView::event(QEvent* event)
{
    // Qt asks this before it runs a shortcut. Accepting makes the key arrive as an ordinary key
    // press instead, so the terminal gets it.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (TerminalKeys::takesShortcut(*key)) {
            key->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

// Input brings the view back to the live screen, where its effect will show.
void TerminalView::typed() { scrollTo(0); }

void TerminalView::keyPressEvent(QKeyEvent* event)
{
    // Other modifier flags, such as the keypad's, are dropped so that the exact comparisons below
    // hold. These combinations are handled before `TerminalKeys::send` and so don't reach the
    // program.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && event->key() == Qt::Key_C) {
        copy();
        return;
    }
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && event->key() == Qt::Key_V) {
        paste();
        return;
    }
    if (mods == Qt::ShiftModifier && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        // One line less than the screen, so a line of the previous page stays in view: 24 rows
        // move by 23.
        const int page = qMax(1, m_screen.rows() - 1);
        scrollTo(m_offset + (event->key() == Qt::Key_PageUp ? page : -page));
        return;
    }
    if (TerminalKeys::send(*event, m_screen)) {
        typed();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TerminalView::inputMethodEvent(QInputMethodEvent* event)
{
    const QString commit = event->commitString();
    if (!commit.isEmpty()) {
        // Sent by whole code points, so a character made of a surrogate pair goes out as one.
        for (const uint c : commit.toUcs4())
            m_screen.character(c, VTERM_MOD_NONE);
        typed();
    }
    // Set also when empty, which is how a finished or cancelled composition disappears from the
    // cursor.
    m_preedit = event->preeditString();
    update();
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Tells the input method where to place its candidate window.
    if (query == Qt::ImCursorRectangle) {
        const VTermPos pos = m_screen.cursor();
        return cellRect(pos.row, pos.col).toRect();
    }
    if (query == Qt::ImFont)
        return m_fonts[0];
    return QWidget::inputMethodQuery(query);
}

// With `round` the column is the nearest boundary between cells, as a selection's end needs;
// without it, the cell under the pointer. At 3.6 cells that is 4 or 3. Positions outside are held
// to the grid, but the column may equal the number of columns, so mouse reports cap it by one
// less.
TerminalSelection::Point TerminalView::pointAt(QPointF position, bool round) const
{
    position -= QPointF(padding, padding);
    const int row = qBound(0, int(std::floor(position.y() / m_cellHeight)), m_screen.rows() - 1);
    const qreal column = position.x() / m_cellWidth;
    const int col = qBound(0, int(round ? std::round(column) : std::floor(column)), m_screen.cols());
    return {topLine() + row, col};
}

// Shift keeps the mouse for selecting even when the program asks for it. A scrolled-back view
// isn't reported either, since its rows are not the ones the program knows.
bool TerminalView::reportsMouse(Qt::KeyboardModifiers modifiers) const
{
    return m_screen.mouseMode() != VTERM_PROP_MOUSE_NONE && !(modifiers & Qt::ShiftModifier) && m_offset == 0;
}

void TerminalView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (reportsMouse(event->modifiers())) {
        const TerminalSelection::Point p = pointAt(event->position(), false);
        const int row = int(p.line - topLine());
        const VTermModifier mod = TerminalKeys::modifiers(event->modifiers());
        // The button call has no position, so the move has to go first.
        m_screen.mouseMove(row, qMin(p.col, m_screen.cols() - 1), mod);
        if (const int button = vtermButton(event->button()))
            m_screen.mouseButton(button, true, mod);
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard->supportsSelection()) {
            m_screen.paste(clipboard->text(QClipboard::Selection));
            typed();
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // Qt has no triple-click event: the third click comes as a plain press. It counts if it
    // follows the double click within the system's interval and less than 6 pixels away.
    const bool triple = m_lastDoubleClick.isValid()
        && m_lastDoubleClick.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval()
        && (event->position() - m_lastDoubleClickAt).manhattanLength() < 6;
    if (triple) {
        // Otherwise a quick fourth press would count as another triple click.
        m_lastDoubleClick.invalidate();
        selectAround(pointAt(event->position(), false), TerminalSelection::Unit::line);
        m_selecting = true;
        return;
    }
    const TerminalSelection::Point p = pointAt(event->position(), true);
    // Anchor and head start at the same point, so a plain click drops the old selection and
    // selects nothing until the drag.
    m_selection = {p, p, TerminalSelection::Unit::cell, true};
    m_selecting = true;
    update();
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this in place of the second press. A program reading the mouse still has to get
    // that press, and so do the other buttons.
    if (reportsMouse(event->modifiers()) || event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    m_lastDoubleClick.start();
    m_lastDoubleClickAt = event->position();
    selectAround(pointAt(event->position(), false), TerminalSelection::Unit::word);
    m_selecting = true;
}

void TerminalView::mouseMoveEvent(QMouseEvent* event)
{
    // A drag that began as a selection goes on as one, even if Shift is let go before the button.
    if (reportsMouse(event->modifiers()) && !m_selecting) {
        const TerminalSelection::Point p = pointAt(event->position(), false);
        m_screen.mouseMove(int(p.line - topLine()), qMin(p.col, m_screen.cols() - 1), TerminalKeys::modifiers(event->modifiers()));
        return;
    }
    if (!m_selecting)
        return;
    // Dragging past the top or bottom edge scrolls.
    if (event->position().y() < 0)
        scrollTo(m_offset + 1);
    else if (event->position().y() > height())
        scrollTo(m_offset - 1);
    // Comes after the scrolling, because `pointAt` counts from the line now at the top. Only
    // selections by cell round to the nearest boundary.
    extendSelection(pointAt(event->position(), m_selection.unit == TerminalSelection::Unit::cell));
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event)
{
    if (reportsMouse(event->modifiers()) && !m_selecting) {
        if (const int button = vtermButton(event->button()))
            m_screen.mouseButton(button, false, TerminalKeys::modifiers(event->modifiers()));
        return;
    }
    if (event->button() == Qt::LeftButton && m_selecting) {
        m_selecting = false;
        // Word and line selections are left as they are: taking the release point would shrink a
        // double-clicked word that was not dragged.
        if (m_selection.unit == TerminalSelection::Unit::cell)
            extendSelection(pointAt(event->position(), true));
        selectionFinished();
    }
}

void TerminalView::selectAround(TerminalSelection::Point point, TerminalSelection::Unit unit)
{
    // Works on this one line, so a word wrapped onto the next row isn't followed. The end column
    // is exclusive: in "cd foo/bar" a double click on column 5 selects 3 to 10. A character
    // outside words is selected alone.
    const TerminalLine line = lineAt(point.line);
    TerminalSelection::Point start = point;
    TerminalSelection::Point end = point;
    if (unit == TerminalSelection::Unit::line) {
        start.col = 0;
        end.col = m_screen.cols();
    } else {
        const auto charAt = [&line](int col) { return line.textOf(col, col + 1); };
        if (isWordCharacter(charAt(point.col))) {
            while (start.col > 0 && isWordCharacter(charAt(start.col - 1)))
                --start.col;
            while (end.col < m_screen.cols() && isWordCharacter(charAt(end.col)))
                ++end.col;
        } else {
            end.col = qMin(point.col + 1, m_screen.cols());
        }
    }
    m_selection = {start, end, unit, true};
    update();
}

void TerminalView::extendSelection(TerminalSelection::Point point)
{
    // Whole lines are kept by moving the columns outward: a drag down ends at the last column, a
    // drag up at column 0, with the anchor moved to its line's end so that the line stays
    // included.
    if (m_selection.unit == TerminalSelection::Unit::line) {
        const bool forward = point >= m_selection.anchor;
        point.col = forward ? m_screen.cols() : 0;
        if (!forward)
            m_selection.anchor.col = m_screen.cols();
    }
    m_selection.head = point;
    update();
}

void TerminalView::selectionFinished()
{
    const QString text = selectedText();
    // A click without a drag leaves what was selected elsewhere in place.
    if (text.isEmpty())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
}

QString TerminalView::selectedText() const
{
    if (m_selection.isEmpty())
        return QString();
    QStringList lines;
    for (qint64 number = m_selection.start().line; number <= m_selection.end().line; ++number) {
        const TerminalLine line = lineAt(number);
        int from = 0;
        int to = 0;
        m_selection.columns(number, m_screen.cols(), &from, &to);
        // Columns are capped at the line's own width, and the spaces at its end are dropped, since
        // they can't be told from the grid's blank cells. Each row becomes one line of the result.
        QString text = line.textOf(from, qMin(to, line.width()));
        while (text.endsWith(u' '))
            text.chop(1);
        lines.append(text);
    }
    return lines.join(u'\n');
}

void TerminalView::copy()
{
    const QString text = selectedText();
    // Copying without a selection keeps the clipboard's contents.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TerminalView::paste()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    m_screen.paste(text);
    typed();
}

void TerminalView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    // A touchpad sends many steps smaller than a notch: they add up until they make whole
    // lines. Counted in 120ths of a line, as exact as the steps are: pixels are in lines of
    // this font, a notch (120) is wheelLines lines.
    const QPoint pixels = event->pixelDelta();
    // With cells 20 high, 5 pixels make 5 * 120 / 20 = 30, so four such steps move one line. A
    // full notch gives 120 * 3 = 360, three lines. Pixels are preferred when the device sends
    // them.
    const int step = !pixels.isNull() ? pixels.y() * 120 / qMax(1, m_cellHeight) : event->angleDelta().y() * wheelLines;
    if (step == 0)
        return;
    // Turning back drops what the other way had gathered.
    if ((step > 0) != (m_wheel > 0))
        m_wheel = 0;
    m_wheel += step;
    if (reportsMouse(event->modifiers())) {
        // A program that reads the mouse gets one wheel button per notch's worth.
        const int notches = m_wheel / (120 * wheelLines);
        if (notches == 0)
            return;
        // What is left stays for the next event. Division rounds toward zero in both directions:
        // -400 gives one notch down and leaves -40.
        m_wheel -= notches * 120 * wheelLines;
        const TerminalSelection::Point p = pointAt(event->position(), false);
        const VTermModifier mod = TerminalKeys::modifiers(event->modifiers());
        m_screen.mouseMove(int(p.line - topLine()), qMin(p.col, m_screen.cols() - 1), mod);
        // Up is button 4 and down is 5, and a wheel step has only a press, without a release.
        for (int i = 0; i < std::abs(notches); ++i)
            m_screen.mouseButton(notches > 0 ? 4 : 5, true, mod);
        return;
    }
    const int lines = m_wheel / 120;
    if (lines == 0)
        return;
    m_wheel -= lines * 120;
    if (m_screen.altScreen()) {
        // Full-screen programs have no scrollback: the wheel moves through them instead.
        for (int i = 0; i < std::abs(lines); ++i)
            m_screen.key(lines > 0 ? VTERM_KEY_UP : VTERM_KEY_DOWN, VTERM_MOD_NONE);
    } else {
        // Positive is the wheel turned up, which goes back into the scrollback; `scrollTo` stops
        // at either end.
        scrollTo(m_offset + lines);
    }
}

void TerminalView::focusInEvent(QFocusEvent* event)
{
    m_screen.focus(true);
    // The cursor changes between outline and block with the focus, so it has to be painted anew
    // here and in `focusOutEvent`.
    update();
    QWidget::focusInEvent(event);
}

void TerminalView::focusOutEvent(QFocusEvent* event)
{
    m_screen.focus(false);
    update();
    QWidget::focusOutEvent(event);
}
