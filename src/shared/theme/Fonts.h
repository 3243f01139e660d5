#pragma once

#include <QFont>

// The interface font (Inter when installed, else the desktop's) and the monospaced one
// (JetBrains Mono, else the system's fixed font). Sizes are logical pixels: the
// design's points, not Qt's typographic points.
struct Fonts {
    static QFont ui(qreal pixels, QFont::Weight weight = QFont::Normal);
    static QFont mono(qreal pixels, QFont::Weight weight = QFont::Normal);

    static QString uiFamily();
    static QString monoFamily();

    // Makes the interface font at 13 pixels the application's default font (once).
    static void installApplicationFont();
};
