#pragma once

#include "shared/theme/ColorScheme.h"

#include <QPixmap>
#include <QSizeF>
#include <QString>

// The application's illustrations ("Welcome", "Assistant", "NoChanges"), drawn from SVG
// in the theme's colours of the given appearance.
struct ImageAssets {
    static bool has(const QString& name);
    static QString resourcePath(const QString& name);
    // The image scaled to fit `box` with its aspect ratio kept; null for an unknown name.
    static QPixmap pixmap(const QString& name, const QSizeF& box, ColorScheme scheme,
                          qreal devicePixelRatio = 0);
};
