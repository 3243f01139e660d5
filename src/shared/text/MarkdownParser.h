#pragma once

#include "shared/text/InlineRun.h"
#include "shared/text/MarkdownBlock.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Block-level Markdown: one forward pass over the lines, at most one paragraph open,
// looking ahead only for a table's separator line. Pure functions, safe on any thread.
class MarkdownParser {
public:
    struct ListMarker {
        bool ordered = false;
        int number = 1;
        QString text;
        int indent = 0;
        bool operator==(const ListMarker&) const = default;
    };

    static QList<MarkdownBlock> parse(const QString& text);

    static std::optional<int> headingLevel(const QString& trimmedLine);
    static bool isTableSeparator(const QString& line);
    static QStringList cells(const QString& row);
    static std::optional<ListMarker> listMarker(const QString& line);

    // The inline Markdown of one piece of text as styled runs (emphasis, strong,
    // strikethrough, code spans, links); block syntax is never interpreted and line
    // breaks stay as written.
    static QList<InlineRun> inlineRuns(const QString& text);

    MarkdownParser() = delete;
};
