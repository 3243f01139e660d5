#pragma once

#include "shared/text/InlineRun.h"

#include <QList>
#include <QString>

// A small inline-only Markdown parser: escapes and entities, code spans, emphasis and
// strong emphasis with the CommonMark flanking rules, strikethrough, inline links,
// autolinks (also bare web and mail addresses) and raw HTML kept as text. It never
// interprets block syntax, so "# x" or "---" inside a paragraph stay text, and keeps
// spaces and line breaks as written. Pure and thread-safe.
class InlineMarkdown {
public:
    static QList<InlineRun> parse(const QString& text);

    InlineMarkdown() = delete;
};
