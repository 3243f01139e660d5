/*
 * Layers a run's flags over a copy of the base format, with later steps overriding earlier ones.
 */
#include "shared/markdown/InlineStyle.h"

#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"
#include "shared/theme/ThemedFormat.h"

QTextCharFormat InlineStyle::format(const InlineRun& run, const QTextCharFormat& base, const QWidget* drawnIn)
{
    QTextCharFormat f = base;
    if (run.emphasis)
        f.setFontItalic(true);
    // Never lightens the base: 400 becomes 700, while 900 stays 900.
    if (run.strong)
        f.setFontWeight(qMax(int(QFont::Bold), base.hasProperty(QTextFormat::FontWeight) ? base.fontWeight() : 0));
    if (run.strikethrough)
        f.setFontStrikeOut(true);
    if (run.code) {
        QFont mono = Fonts::mono(codePixels, run.strong ? QFont::Bold : QFont::Normal);
        mono.setItalic(run.emphasis);
        mono.setStrikeOut(run.strikethrough);
        // Replaces every font property, the base's size included, so the mono font has to carry
        // weight, italic and strikeout itself.
        f.setFont(mono, QTextCharFormat::FontPropertiesAll);
        ThemedFormat::setBackground(f, Theme::raised, drawnIn);
        ThemedFormat::setForeground(f, Theme::accent, drawnIn);
    }
    // Comes after code, whose font would otherwise clear the underline.
    if (run.link) {
        f.setAnchor(true);
        f.setAnchorHref(*run.link);
        ThemedFormat::setForeground(f, Theme::accent, drawnIn);
        f.setFontUnderline(true);
    }
    return f;
}
