#pragma once

#include "shared/text/SyntaxSpan.h"

#include <QList>
#include <QSet>
#include <QString>

// Colours source text with a fixed, ordered list of regular-expression passes: a few
// rules shared by every language plus passes switched on by the language name. No
// tokenising: each pass paints what its pattern matches, and a set of painted positions
// keeps later passes off strings and comments. Pure apart from the shared keyword set.
class SyntaxHighlighter {
public:
    struct Result {
        QString text; // the input, cut to its first maxCharacters user-perceived characters
        QList<SyntaxSpan> spans; // in order, not overlapping; unpainted text has none
    };

    static constexpr qsizetype maxCharacters = 60000;

    static Result highlight(const QString& text, const QString& language);
    static const QSet<QString>& keywords();

    SyntaxHighlighter() = delete;
};
