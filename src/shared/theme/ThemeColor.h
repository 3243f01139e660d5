#pragma once

#include "shared/theme/ColorScheme.h"

#include <QColor>

class QWidget;

// A colour that is decided when it is drawn: a light/dark pair, the accent colour, or a
// fixed colour. Converting it to QColor resolves it for the application's appearance;
// resolve(widget) honours a subtree forced to one appearance.
class ThemeColor {
public:
    constexpr ThemeColor() = default;
    ThemeColor(const QColor& fixed) // NOLINT: implicit on purpose, so callers can pass QColor
        : m_kind(Kind::fixed), m_light(fixed.rgba()), m_dark(fixed.rgba()), m_opacity(1.0) {}

    // Two 0xRRGGBB values, the light one first; both opaque.
    static constexpr ThemeColor dynamic(quint32 light, quint32 dark)
    {
        return ThemeColor(Kind::pair, 0xFF000000u | light, 0xFF000000u | dark, 1.0);
    }
    static constexpr ThemeColor accentColor() { return ThemeColor(Kind::accent, 0, 0, 1.0); }

    // The same colour at a fraction of its opacity.
    constexpr ThemeColor opacity(qreal factor) const
    {
        return ThemeColor(m_kind, m_light, m_dark, m_opacity * factor);
    }

    QColor resolve(ColorScheme scheme) const;
    QColor resolve(const QWidget* drawnIn) const;
    QColor resolve() const;
    operator QColor() const { return resolve(); } // NOLINT

    bool operator==(const ThemeColor&) const = default;

private:
    enum class Kind { fixed, pair, accent };
    constexpr ThemeColor(Kind k, quint32 light, quint32 dark, qreal opacity)
        : m_kind(k), m_light(light), m_dark(dark), m_opacity(opacity) {}

    Kind m_kind = Kind::fixed;
    quint32 m_light = 0xFF000000u;
    quint32 m_dark = 0xFF000000u;
    qreal m_opacity = 1.0;
};
