#pragma once

#include "shared/text/InlineRun.h"

#include <QTextCharFormat>

class QWidget;

// How inline Markdown looks: the character format of one run over a base format.
struct InlineStyle {
    static constexpr qreal codePixels = 12.5;

    static QTextCharFormat format(const InlineRun& run, const QTextCharFormat& base, const QWidget* drawnIn);
};
