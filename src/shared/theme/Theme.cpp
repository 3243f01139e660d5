/*
 * Builds a complete widget palette for one appearance by resolving the theme's colours for it and
 * assigning them to Qt's roles. The general roles are set first for every colour group, and the
 * disabled ones are then overridden.
 */
#include "shared/theme/Theme.h"

QPalette Theme::palette(ColorScheme s)
{
    const bool dark = s == ColorScheme::dark;
    const QColor text = Theme::text.resolve(s);
    const QColor subtle = Theme::subtle.resolve(s);
    const QColor accent = Theme::accent.resolve(s);
    const QColor border = Theme::border.resolve(s);

    QPalette p;
    p.setColor(QPalette::Window, Theme::canvas.resolve(s));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, Theme::surface.resolve(s));
    p.setColor(QPalette::AlternateBase, Theme::raised.resolve(s));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, Theme::raised.resolve(s));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, dark ? QColor(Qt::white) : QColor(Qt::black));
    p.setColor(QPalette::ToolTipBase, Theme::surface.resolve(s));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, subtle);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::LinkVisited, accent.darker(115));
    // Fusion draws bevels and frames from these.
    p.setColor(QPalette::Light, dark ? border.lighter(140) : QColor(Qt::white));
    // The bevel shades derive from the border by scaling its HSV value: the light border's 234
    // becomes about 243 at lighter(104) and about 187 at darker(125).
    p.setColor(QPalette::Midlight, dark ? border.lighter(120) : border.lighter(104));
    p.setColor(QPalette::Mid, border);
    p.setColor(QPalette::Dark, dark ? border.darker(130) : border.darker(125));
    p.setColor(QPalette::Shadow, dark ? QColor(0, 0, 0) : border.darker(160));

    QColor disabled = text;
    disabled.setAlphaF(0.38f);
    // These must follow the calls above: setColor without a group writes all groups, so a later
    // one would undo the faded text.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    // A disabled selection drops the accent for the border colour, with subtle text in place of
    // white.
    p.setColor(QPalette::Disabled, QPalette::Highlight, border);
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, subtle);
    return p;
}
