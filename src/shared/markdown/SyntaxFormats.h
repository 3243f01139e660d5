#pragma once

#include "shared/text/SyntaxHighlighter.h"
#include "shared/theme/ThemeColor.h"

#include <QTextCharFormat>

class QTextCursor;
class QWidget;

// Puts highlighted code into a text document: each span in its role's theme colour,
// keywords in the semibold monospaced font; unpainted text keeps the base format.
struct SyntaxFormats {
    static constexpr qreal keywordPixels = 12;

    static ThemeColor color(SyntaxSpan::Role role);
    static void insert(QTextCursor& cursor, const SyntaxHighlighter::Result& highlighted,
                       const QTextCharFormat& base, const QWidget* drawnIn);
};
