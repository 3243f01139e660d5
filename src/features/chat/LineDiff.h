#pragma once

#include "shared/theme/Theme.h"

#include <QList>
#include <QString>

// The rows of a line diff of one edit: unchanged, added and removed lines in display
// order. Pure and stateless; the inline diff calls it again on every draw.
namespace LineDiff {

// One row. `sign` is "+" (added), "−" (U+2212, removed) or " " (unchanged); `text` is
// the line without its line feed and may be empty; `color` is Theme::added, removed or
// subtle to match, resolved when drawn so that it follows the appearance.
struct Line {
    QString sign;
    QString text;
    ThemeColor color;

    bool operator==(const Line&) const = default;
};

// Above this many line pairs (old lines × new lines) the table of common subsequences is
// not built: every old line is listed as removed, then every new line as added.
inline constexpr qint64 kMaxPairs = 250000;

// Lines are cut at each line feed only (a carriage return stays in its line's text); an
// empty text has no lines, and a text ending in a line feed has an empty last line. The
// unchanged lines are a longest common subsequence of the two, compared exactly; within a
// changed stretch the added lines come before the removed ones.
QList<Line> lines(const QString& oldText, const QString& newText);

} // namespace LineDiff
