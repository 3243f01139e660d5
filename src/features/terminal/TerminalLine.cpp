/*
 * Packs a row of libvterm cells into one string with attribute runs over it, and unpacks it again.
 * fromCells builds the runs from left to right, and toCells and textOf rely on that column order
 * to stop early. Packing and unpacking must agree on the flag bits, the continuation marker and
 * the rule that a run without the cluster flag holds one UTF-16 unit per cell.
 */
#include "features/terminal/TerminalLine.h"

#include "features/terminal/TerminalFaint.h"

#include <QVarLengthArray>

#include <cstring>

namespace {

// Fills chars[0] of the column a wide glyph spills into. It is no character, so it must be tested
// for before a cell's text is read.
constexpr uint32_t continuation = 0xFFFFFFFFu;

quint8 flagsOf(const VTermScreenCell& cell)
{
    quint8 flags = 0;
    if (cell.attrs.bold)
        flags |= TerminalLine::bold;
    if (cell.attrs.italic)
        flags |= TerminalLine::italic;
    // Underline styles shrink to one bit, so a double or curly underline comes back from toCells
    // as a single one.
    if (cell.attrs.underline)
        flags |= TerminalLine::underline;
    if (cell.attrs.reverse)
        flags |= TerminalLine::reverse;
    if (cell.attrs.strike)
        flags |= TerminalLine::strike;
    if (cell.attrs.blink)
        flags |= TerminalLine::blink;
    if (cell.attrs.font == TerminalFaint::font)
        flags |= TerminalLine::faint;
    return flags;
}

// Compares every byte, the colour's type included; a difference in bytes that do not matter would
// only split a run.
bool sameColor(const VTermColor& a, const VTermColor& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A blank cell shows nothing but its background.
bool isBlank(const VTermScreenCell& cell)
{
    return (cell.chars[0] == 0 || cell.chars[0] == u' ') && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)
        && !cell.attrs.reverse && !cell.attrs.underline && !cell.attrs.strike;
}

} // namespace

TerminalLine TerminalLine::fromCells(const VTermScreenCell* cells, int count)
{
    // The second half of a wide glyph at the end goes too, since its first cell's width still
    // counts it: for a glyph in columns 3 and 4, end stops at 4 and the run covers both.
    int end = count;
    while (end > 0 && (isBlank(cells[end - 1]) || cells[end - 1].chars[0] == continuation))
        --end;
    // Built on the stack and copied once at its final size: every line that scrolls off
    // passes through here, so a flood of output pays for each allocation.
    QVarLengthArray<char16_t, 512> text;
    QVarLengthArray<Run, 64> runs;
    for (int col = 0; col < end;) {
        const VTermScreenCell& cell = cells[col];
        if (cell.chars[0] == continuation) {
            ++col;
            continue;
        }
        const int width = qBound(1, int(cell.width), 2);
        const qsizetype start = text.size();
        if (cell.chars[0] == 0) {
            text.append(u' ');
        } else {
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) {
                const char32_t c = cell.chars[i];
                if (QChar::requiresSurrogates(c)) {
                    text.append(QChar::highSurrogate(c));
                    text.append(QChar::lowSurrogate(c));
                } else {
                    text.append(char16_t(c));
                }
            }
        }
        const qsizetype length = text.size() - start;
        quint8 flags = flagsOf(cell);
        // An "e" with a combining accent gives length 2 and a double-width letter gives width 2;
        // either would break the one unit per cell that toCells and textOf index by.
        if (width != 1 || length != 1)
            flags |= cluster;
        Run* last = runs.isEmpty() ? nullptr : &runs.last();
        // Three plain red letters and a bold one after them become two runs, of 3 cells and 1.
        if (last && !(flags & cluster) && !(last->flags & cluster) && last->flags == flags
            && sameColor(last->fg, cell.fg) && sameColor(last->bg, cell.bg)) {
            ++last->cells;
            ++last->textLength;
        } else {
            Run run;
            run.column = quint16(col);
            run.cells = quint16(width);
            run.textStart = quint16(start);
            run.textLength = quint16(length);
            run.fg = cell.fg;
            run.bg = cell.bg;
            run.flags = flags;
            runs.append(run);
        }
        col += width;
    }
    TerminalLine line;
    line.text = QString(reinterpret_cast<const QChar*>(text.constData()), text.size());
    line.runs = QList<Run>(runs.cbegin(), runs.cend());
    return line;
}

void TerminalLine::toCells(VTermScreenCell* cells, int count, VTermColor defaultFg, VTermColor defaultBg) const
{
    // Cells start zeroed, so columns past the last run stay blank and a shorter character list
    // below ends in zero.
    for (int col = 0; col < count; ++col) {
        cells[col] = VTermScreenCell{};
        cells[col].width = 1;
        cells[col].fg = defaultFg;
        cells[col].bg = defaultBg;
    }
    for (const Run& run : runs) {
        for (int i = 0; i < run.cells; ++i) {
            const int col = run.column + i;
            if (col >= count)
                return;
            VTermScreenCell& cell = cells[col];
            cell.fg = run.fg;
            cell.bg = run.bg;
            cell.attrs.bold = (run.flags & bold) != 0;
            cell.attrs.italic = (run.flags & italic) != 0;
            cell.attrs.underline = (run.flags & underline) ? VTERM_UNDERLINE_SINGLE : VTERM_UNDERLINE_OFF;
            cell.attrs.reverse = (run.flags & reverse) != 0;
            cell.attrs.strike = (run.flags & strike) != 0;
            cell.attrs.blink = (run.flags & blink) != 0;
            cell.attrs.font = (run.flags & faint) ? TerminalFaint::font : 0;
            if (run.flags & cluster) {
                if (i > 0) {
                    cell.chars[0] = continuation;
                    continue;
                }
                const QList<uint> points = text.mid(run.textStart, run.textLength).toUcs4();
                for (int k = 0; k < points.size() && k < VTERM_MAX_CHARS_PER_CELL; ++k)
                    cell.chars[k] = points[k];
                // A wide character that no longer fits is dropped.
                cell.width = char(col + run.cells <= count ? run.cells : 1);
                // With 80 columns and a wide glyph at 79, 79 + 2 exceeds 80, so the width falls to
                // 1 and a space takes its place.
                if (run.cells == 2 && col + 1 >= count)
                    cell.chars[0] = u' ';
            } else {
                cell.chars[0] = text.at(run.textStart + i).unicode();
            }
        }
    }
}

QString TerminalLine::textOf(int from, int to) const
{
    QString out;
    int col = from;
    for (const Run& run : runs) {
        const int runEnd = run.column + run.cells;
        if (runEnd <= from)
            continue;
        if (run.column >= to)
            break;
        for (; col < run.column && col < to; ++col)
            out.append(u' ');
        // A wide glyph belongs to its first column: at columns 4 and 5, a range from 5 leaves it
        // out and a range ending at 5 takes it whole.
        if (run.flags & cluster) {
            if (run.column >= from)
                out.append(QStringView(text).mid(run.textStart, run.textLength));
            col = runEnd;
        } else {
            const int first = qMax(from, int(run.column));
            const int last = qMin(to, runEnd);
            // For "hello" at column 0, the range 1 to 3 gives first 1, last 3 and the text "el".
            out.append(QStringView(text).mid(run.textStart + (first - run.column), last - first));
            col = last;
        }
    }
    return out;
}

int TerminalLine::runAt(int column) const
{
    for (int i = 0; i < runs.size(); ++i) {
        if (column >= runs[i].column && column < runs[i].column + runs[i].cells)
            return i;
    }
    return -1;
}

qsizetype TerminalLine::memoryUse() const
{
    // The two headers, and each allocation with its own header.
    qsizetype bytes = qsizetype(sizeof(TerminalLine));
    // Capacity rather than size, because spare room is held as well.
    if (text.capacity() > 0)
        bytes += 16 + text.capacity() * qsizetype(sizeof(QChar));
    if (runs.capacity() > 0)
        bytes += 16 + runs.capacity() * qsizetype(sizeof(Run));
    return bytes;
}
