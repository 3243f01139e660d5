/*
 * Turns a text style into a font: pixels() gives the size, weight() the default weight, and both
 * font() overloads end in Fonts::ui().
 */
#include "shared/components/TextStyles.h"

#include "shared/theme/Fonts.h"

qreal TextStyles::pixels(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle: return 26;
    case TextStyle::title: return 22;
    case TextStyle::title2: return 17;
    case TextStyle::title3: return 15;
    case TextStyle::headline: return 13;
    case TextStyle::subheadline: return 11;
    case TextStyle::body: return 13;
    case TextStyle::callout: return 12;
    case TextStyle::footnote: return 10;
    case TextStyle::caption: return 10;
    case TextStyle::caption2: return 10;
    }
    // Reached only by a value outside the enumerators, which gets the body size. Without a default
    // case, compilers can warn about a style missing above.
    return 13;
}

QFont::Weight TextStyles::weight(TextStyle style)
{
    return style == TextStyle::headline ? QFont::DemiBold : QFont::Normal;
}

QFont TextStyles::font(TextStyle style) { return font(style, weight(style)); }

QFont TextStyles::font(TextStyle style, QFont::Weight weight) { return Fonts::ui(pixels(style), weight); }
