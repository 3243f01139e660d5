#pragma once

#include <QString>

#include <optional>
#include <utility>

class DiffLayout;

// Text selected in the diff view by dragging over the text column: from an anchor to a
// cursor, each a line of the shown layout (a row when unified, a pair when split) and a
// character index in that line's text. In the split layout it stays on the side where it
// began, so that one file's text is copied, never the two interleaved.
struct DiffSelection {
    enum class Side { left, right };

    struct Point {
        int line = 0;
        qsizetype index = 0;
        auto operator<=>(const Point&) const = default;
    };

    Point anchor;
    Point cursor;
    Side side = Side::right;
    bool active = false;

    bool isEmpty() const { return !active || anchor == cursor; }
    Point start() const { return std::min(anchor, cursor); }
    Point end() const { return std::max(anchor, cursor); }

    // The selected characters of a line holding `length` of them, and whether the line
    // break after it is selected too; none when the line is outside the selection.
    struct Span {
        qsizetype from = 0;
        qsizetype to = 0;
        bool throughEnd = false;
    };
    std::optional<Span> span(int line, qsizetype length) const;

    // The row shown for a line on the selection's side; -1 for an empty half.
    static int rowOf(const DiffLayout& layout, bool split, int line, Side side);

    // The selected texts joined by line feeds: no numbers, no signs, no empty halves.
    QString text(const DiffLayout& layout, bool split) const;
};
