/*
 * Joins laid-out boxes into one flat list of glyphs and rules, then paints that list in a single
 * pass. Parts are copied with their offset applied, so a finished box no longer depends on the
 * boxes it was built from.
 */
#include "shared/math/MathBox.h"

#include "shared/math/MathFont.h"

#include <QPainter>

#include <cmath>

// Leaves width, height and depth alone; whoever places a part this way sets the extents.
void MathBox::add(const MathBox& other, qreal x, qreal y)
{
    for (Glyph glyph : other.glyphs) {
        glyph.x += x;
        glyph.y += y;
        glyphs.push_back(glyph);
    }
    for (const QRectF& rule : other.rules)
        rules.push_back(rule.translated(x, y));
}

void MathBox::append(const MathBox& other, qreal y)
{
    add(other, width, y);
    width += other.width;
    // Moving down takes from the height and gives to the depth: 700 and 200 shifted by 100 count
    // as 600 and 300.
    height = std::max(height, other.height - y);
    depth = std::max(depth, other.depth + y);
}

QImage MathBox::render(const MathFont& font, const QColor& color, qreal scale, qreal devicePixelRatio) const
{
    const qreal pixels = scale * devicePixelRatio;
    // The small allowance stops rounding noise from adding a pixel, and the minimum of 1 avoids a
    // null image for an empty box.
    const int w = std::max(1, int(std::ceil(width * pixels - 1e-6)));
    const int h = std::max(1, int(std::ceil((height + depth) * pixels - 1e-6)));

    // Coverage first, then the colour under it: anti-aliasing then varies only the alpha.
    // Drawn premultiplied, the raster engine's fastest form; only its alpha is kept.
    QImage mask(w, h, QImage::Format_ARGB32_Premultiplied);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.scale(pixels, pixels);
        painter.translate(0, height);
        for (const Glyph& glyph : glyphs) {
            painter.save();
            painter.translate(glyph.x, glyph.y);
            painter.scale(glyph.scale, glyph.scale);
            painter.drawPath(font.outline(glyph.glyph));
            painter.restore();
        }
        for (const QRectF& rule : rules)
            painter.drawRect(rule);
    }

    QImage image(w, h, QImage::Format_ARGB32);
    const QRgb rgb = color.rgb() & 0x00ffffff;
    for (int y = 0; y < h; ++y) {
        const auto* coverage = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Half coverage in a half-transparent colour: 128 * 128 / 255 = 64.
            const uint alpha = uint(qAlpha(coverage[x])) * uint(color.alpha()) / 255;
            line[x] = alpha ? (alpha << 24) | rgb : 0;
        }
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}
