#pragma once

#include <QList>
#include <QString>

#include <vterm.h>

// One row of a terminal as text with runs of attributes over it, the form scrollback keeps
// (cells would cost about forty bytes each, blank ones included). A run's cells follow
// its text one to one, except an irregular cell (double width, combined characters or one
// outside the basic plane), which is a run of its own. Trailing blank cells are dropped.
struct TerminalLine {
    enum Flag : quint8 {
        bold = 1,
        italic = 2,
        underline = 4,
        reverse = 8,
        strike = 16,
        blink = 32,
        // An irregular cell: `cells` columns drawn from all of the run's text.
        cluster = 64,
        // Faint (SGR 2), drawn a little over halfway from the background.
        faint = 128,
    };

    struct Run {
        quint16 column = 0;
        quint16 cells = 0;
        quint16 textStart = 0;
        quint16 textLength = 0;
        VTermColor fg{};
        VTermColor bg{};
        quint8 flags = 0;
    };

    QString text;
    QList<Run> runs;

    // From a row of cells as the screen gives them.
    static TerminalLine fromCells(const VTermScreenCell* cells, int count);
    // Back into cells, for a row the screen takes back from scrollback; blank cells past
    // the text take the default colours.
    void toCells(VTermScreenCell* cells, int count, VTermColor defaultFg, VTermColor defaultBg) const;

    // Columns the text covers.
    int width() const { return runs.isEmpty() ? 0 : runs.constLast().column + runs.constLast().cells; }
    // The text of the columns [from, to), blank columns as spaces up to the text's end.
    QString textOf(int from, int to) const;
    // The run that covers a column, or -1.
    int runAt(int column) const;
    // Bytes held, for the memory figure.
    qsizetype memoryUse() const;
};
