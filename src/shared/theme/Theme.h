#pragma once

#include "shared/theme/ThemeColor.h"

#include <QPalette>

// The application's palette: every view draws with these colours, which switch between
// their light and dark values with the appearance in which they are drawn.
struct Theme {
    static constexpr ThemeColor dynamic(quint32 light, quint32 dark)
    {
        return ThemeColor::dynamic(light, dark);
    }

    static constexpr ThemeColor canvas = ThemeColor::dynamic(0xF6F7F9, 0x060A14);
    static constexpr ThemeColor sidebar = ThemeColor::dynamic(0xEEF1F5, 0x080D1A);
    static constexpr ThemeColor surface = ThemeColor::dynamic(0xFFFFFF, 0x0B1222);
    static constexpr ThemeColor raised = ThemeColor::dynamic(0xF1F3F6, 0x111A2E);
    static constexpr ThemeColor border = ThemeColor::dynamic(0xE2E5EA, 0x1A2540);
    static constexpr ThemeColor subtle = ThemeColor::dynamic(0x595F6E, 0x7D8BA8);
    static constexpr ThemeColor accent = ThemeColor::accentColor();
    static constexpr ThemeColor accentAlt = ThemeColor::dynamic(0x1C8FD6, 0x3AA8F0);
    static constexpr ThemeColor added = ThemeColor::dynamic(0x0F6D32, 0x4ADE80);
    static constexpr ThemeColor removed = ThemeColor::dynamic(0xB91E1E, 0xF87171);
    static constexpr ThemeColor warning = ThemeColor::dynamic(0x985404, 0xFBBF24);
    static constexpr ThemeColor codeBackground = ThemeColor::dynamic(0xFAFBFC, 0x050813);

    // Primary text, the framework's default label colour rather than one of the twelve.
    static constexpr ThemeColor text = ThemeColor::dynamic(0x1B1F27, 0xE6EAF2);

    // The whole widget palette of one appearance, built on the colours above.
    static QPalette palette(ColorScheme scheme);
};
