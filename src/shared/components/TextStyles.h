#pragma once

#include <QFont>

// The named text styles of the design, in logical pixels of the interface font.
enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    subheadline,
    body,
    callout,
    footnote,
    caption,
    caption2,
};

struct TextStyles {
    static qreal pixels(TextStyle style);
    // The style's own weight: semibold for the headline, regular for the rest.
    static QFont::Weight weight(TextStyle style);
    static QFont font(TextStyle style);
    // The style's size at another weight ("title 3, semibold").
    static QFont font(TextStyle style, QFont::Weight weight);
};
