#pragma once

#include "shared/math/MathTypesetter.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

// Typesets formulas into images and keeps them: the same formula at the same size, mode
// and appearance is typeset once. A formula that fails is not remembered and is tried
// again the next time it is drawn. GUI thread only.
class MathRenderer {
public:
    // The cache holds images up to this many bytes; the least recently used go first.
    static constexpr qsizetype cacheBytes = 64 * 1024 * 1024;

    // The formula's image, or none when it cannot be typeset.
    static std::optional<QImage> image(const QString& latex, qreal fontSize, bool display, bool dark);

    // "D" or "T", the size, "true" or "false", the source, joined with "|".
    static QString cacheKey(const QString& latex, qreal fontSize, bool display, bool dark);
    // The shortest decimal that reads back as the same double, always with a fraction.
    static QString decimal(double value);
    // The grey formulas are drawn in.
    static QColor textColor(bool dark);

    // Replaces the typesetter (the cache is emptied, its images came from the old one);
    // none puts the application's own back.
    static void setTypesetter(std::unique_ptr<MathTypesetter> typesetter);
    static MathTypesetter& typesetter();

    MathRenderer() = delete;
};
