#pragma once

#include "features/terminal/TerminalScreen.h"

#include <QString>

// Whether any row of the screen holds the text.
inline bool shows(const TerminalScreen& screen, const QString& text)
{
    for (int row = 0; row < screen.rows(); ++row) {
        if (screen.rowText(row).contains(text))
            return true;
    }
    return false;
}
