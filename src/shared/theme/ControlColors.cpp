/*
 * Derives control colours from the theme's and adjusts those that must stand out until their
 * measured contrast suffices. contrast() compares luminances; readable() and accentFill() step the
 * lightness towards a ratio of 4.5 for text, while fieldBorder() and focusRing() aim for 3.
 * Luminance ignores alpha, so a translucent colour has to be flattened with over() before it is
 * measured.
 */
#include "shared/theme/ControlColors.h"

#include "shared/theme/Theme.h"

#include <algorithm>
#include <cmath>

namespace {

// Undoes the sRGB transfer curve, because luminance adds up linear light: a channel of 0.5 carries
// only about 0.21 of the full light.
double channel(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Gives a at t = 0 and b at t = 1. The result is opaque, whatever the alpha of either.
QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

} // namespace

namespace ControlColors {

// The order of the arguments does not matter. Equal colours give 1, and black against white gives
// 1.05 / 0.05 = 21, the highest ratio.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor& top, const QColor& below)
{
    return mix(below, top, top.alphaF());
}

QColor accentFill(const QColor& accent)
{
    QColor c = accent.toRgb();
    c.setAlpha(255);
    float h = 0, s = 0, l = 0;
    c.getHslF(&h, &s, &l);
    // Darkens in steps of 0.01 until white text reads on the fill; an accent that is dark enough
    // already keeps its lightness. Black ends the loop at the latest.
    while (contrast(c, Qt::white) < 4.5 && l > 0) {
        l = std::max(0.0f, l - 0.01f);
        c = QColor::fromHslF(h, s, l);
    }
    return c.toRgb();
}

QColor readable(const QColor& text, const QColor& background)
{
    QColor c = text.toRgb();
    c.setAlpha(255);
    float h = 0, s = 0, l = 0;
    c.getHslF(&h, &s, &l);
    // Near this luminance white and black contrast equally: at 0.18 white gives 1.05 / 0.23 = 4.57
    // and black 0.23 / 0.05 = 4.6. The far end of the chosen direction therefore passes 4.5.
    const bool lighten = luminance(background) < 0.18;
    // Whole 8-bit channels, as the text is drawn: the contrast is measured on those.
    while (contrast(c, background) < 4.5 && l > 0 && l < 1) {
        l = lighten ? std::min(1.0f, l + 0.01f) : std::max(0.0f, l - 0.01f);
        c = QColor::fromHslF(h, s, l).toRgb();
        c = QColor(c.red(), c.green(), c.blue());
    }
    return c;
}

QColor faintestGround(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? Theme::raised.resolve(scheme) : Theme::sidebar.resolve(scheme);
}

QColor fieldBorder(ColorScheme scheme)
{
    const QColor fill = fieldFill(scheme);
    const QColor ground = faintestGround(scheme);
    const QColor to = Theme::subtle.resolve(scheme);
    QColor c = border(scheme);
    // Each step mixes from the plain border, not from the last result, so t is the whole share of
    // the subtle colour. The border must stand out from the fill inside it and the ground outside
    // it; the search ends near the full subtle colour even if 3 is not reached.
    for (double t = 0.05; t <= 1.0 && (contrast(c, fill) < 3 || contrast(c, ground) < 3); t += 0.05) {
        c = mix(border(scheme), to, t);
        c = QColor(c.red(), c.green(), c.blue());
    }
    return c;
}

QColor border(ColorScheme scheme)
{
    return mix(Theme::border.resolve(scheme), Theme::subtle.resolve(scheme),
               scheme == ColorScheme::dark ? 0.35 : 0.3);
}

QColor buttonFill(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? mix(Theme::raised.resolve(scheme), Theme::subtle.resolve(scheme), 0.08)
                                       : Theme::surface.resolve(scheme);
}

QColor fieldFill(ColorScheme scheme)
{
    return Theme::surface.resolve(scheme);
}

QColor chosenFill(ColorScheme scheme)
{
    if (scheme == ColorScheme::light)
        return Theme::surface.resolve(scheme);
    return mix(Theme::raised.resolve(scheme), Theme::text.resolve(scheme), 0.16);
}

QColor hoverTint(ColorScheme scheme)
{
    QColor c = Theme::text.resolve(scheme);
    // Stays translucent, to be laid over whatever fill the control has; pressedTint() is twice as
    // strong.
    c.setAlphaF(0.06f);
    return c;
}

QColor pressedTint(ColorScheme scheme)
{
    QColor c = Theme::text.resolve(scheme);
    c.setAlphaF(0.12f);
    return c;
}

QColor focusRing(ColorScheme scheme)
{
    return focusRing(scheme, Theme::accent.resolve(scheme));
}

QColor focusRing(ColorScheme scheme, const QColor& accent)
{
    const QColor grounds[] = {Theme::canvas.resolve(scheme), Theme::sidebar.resolve(scheme),
                              Theme::surface.resolve(scheme), Theme::raised.resolve(scheme),
                              Theme::codeBackground.resolve(scheme), buttonFill(scheme),
                              fieldFill(scheme), chosenFill(scheme)};
    // One ring colour serves every ground listed, so the lowest contrast among them decides.
    const auto worst = [&](const QColor& c) {
        double least = 21;
        for (const QColor& g : grounds)
            least = std::min(least, contrast(c, g));
        return least;
    };
    QColor c = accent.toRgb();
    c.setAlpha(255);
    float h = 0, s = 0, l = 0;
    c.getHslF(&h, &s, &l);
    // The ring moves away from the grounds: lighter in the dark scheme, darker in the light one.
    const float step = scheme == ColorScheme::dark ? 0.01f : -0.01f;
    while (worst(c) < 3 && l > 0 && l < 1) {
        l = std::clamp(l + step, 0.0f, 1.0f);
        c = QColor::fromHslF(h, s, l).toRgb();
    }
    return c;
}

QColor focusHalo(const QColor& fill, ColorScheme scheme)
{
    // An invalid colour means no halo: there is no fill, or the ring already stands out from it.
    // Otherwise the halo is white or the dark canvas, whichever contrasts more with the fill.
    if (!fill.isValid() || contrast(focusRing(scheme), fill) >= 3)
        return {};
    const QColor dark = Theme::canvas.resolve(ColorScheme::dark);
    return contrast(Qt::white, fill) >= contrast(dark, fill) ? QColor(Qt::white) : dark;
}

} // namespace ControlColors
