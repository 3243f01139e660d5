#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

// The rows that the diff view draws from the unified diff of one file, and their
// side-by-side pairing. Pure functions of their input: cheap enough to run once per diff
// without keeping anything else, and bounded, so that a huge diff costs no more to lay
// out than its first rows.
struct DiffText {
    // One drawn line of a diff. Line numbers stay text, as they are shown.
    struct Row {
        // Line number in the old file; empty for added lines and hunk rows.
        QString oldLine;
        // Line number in the new file; empty for removed lines and hunk rows.
        QString newLine;
        // ' ' for context and hunk rows, '+' for added lines, U+2212 for removed ones.
        QChar sign = u' ';
        // The line without its diff marker; for a hunk row the whole header line.
        QString text;
        // A hunk header, or the notice that ends a cut diff.
        bool hunk = false;

        bool operator==(const Row&) const = default;
    };

    // One line of the side-by-side layout: the old side and the new side; at least one
    // is present.
    struct Pair {
        std::optional<Row> left;
        std::optional<Row> right;

        bool operator==(const Pair&) const = default;
    };

    static constexpr QChar minusSign = QChar(0x2212);
    // The rows kept at most; a diff with more is cut, with a notice after them.
    static constexpr qsizetype rowLimit = 5001;
    static QString truncationNotice();

    // Rows from git's unified diff of one file: lines before the first "@@" header are
    // dropped, "\" notes are skipped, only "\n" ends a line (a carriage return stays in the
    // text). At a row past rowLimit it stops with a notice, never looking at the rest of
    // the text.
    static QList<Row> parse(QStringView diff);

    // Removed rows followed by added rows side by side; every other row on its own line,
    // context and hunk rows on both sides.
    static QList<Pair> pairs(const QList<Row>& rows);
    // The same pairing as positions in `rows`, -1 for an absent side: what the view keeps.
    static QList<std::pair<qsizetype, qsizetype>> pairIndexes(const QList<Row>& rows);

    // The number a comment on the row refers to: the new line when there is one, else the
    // old line. None for hunk rows.
    static std::optional<qint64> lineNumber(const Row& row);
};
