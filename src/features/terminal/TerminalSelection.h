#pragma once

#include <QtGlobal>

// A selected stretch of a terminal's text, from one cell to another, in lines counted
// from the first line the terminal ever had, so that it stays on its text while output
// pushes lines into scrollback.
struct TerminalSelection {
    struct Point {
        qint64 line = 0;
        int col = 0;
        auto operator<=>(const Point&) const = default;
    };

    enum class Unit { cell, word, line };

    Point anchor;
    Point head;
    Unit unit = Unit::cell;
    bool active = false;

    // Ordered ends, the end column excluded.
    Point start() const { return anchor < head ? anchor : head; }
    Point end() const { return anchor < head ? head : anchor; }
    bool isEmpty() const { return !active || start() == end(); }
    // The columns [from, to) of that line that are selected; from == to when none.
    void columns(qint64 line, int width, int* from, int* to) const
    {
        *from = *to = 0;
        if (isEmpty() || line < start().line || line > end().line)
            return;
        *from = line == start().line ? start().col : 0;
        *to = line == end().line ? end().col : width;
    }
};
