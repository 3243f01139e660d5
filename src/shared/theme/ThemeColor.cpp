/*
 * The widget and no-argument overloads only pick a scheme; resolve(ColorScheme) then chooses the
 * colour and applies the opacity.
 */
#include "shared/theme/ThemeColor.h"

#include "shared/theme/Appearance.h"

QColor ThemeColor::resolve(ColorScheme scheme) const
{
    QColor c;
    switch (m_kind) {
    case Kind::fixed: c = QColor::fromRgba(m_light); break;
    case Kind::pair: c = QColor::fromRgba(scheme == ColorScheme::dark ? m_dark : m_light); break;
    case Kind::accent: c = Appearance::shared().accent(scheme); break;
    }
    // Multiplies the alpha already there, so 0.5 on a half-transparent colour gives about 0.25;
    // the clamp keeps factors above 1 within setAlphaF's range.
    if (m_opacity != 1.0)
        c.setAlphaF(qBound(0.0, c.alphaF() * m_opacity, 1.0));
    return c;
}

QColor ThemeColor::resolve(const QWidget* drawnIn) const
{
    return resolve(Appearance::schemeOf(drawnIn));
}

QColor ThemeColor::resolve() const { return resolve(Appearance::shared().scheme()); }
