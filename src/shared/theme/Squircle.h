#pragma once

#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QRegion>

// Rounded rectangles with continuous corners: the curvature eases into the straight
// edges instead of meeting them as a circular arc. Every rounded shape uses this.
struct Squircle {
    // A radius too large for the continuous curve (as for a capsule) is drawn as the
    // rounded rectangle closest to it, never larger than half the shorter side.
    static QPainterPath path(const QRectF& rect, qreal radius);
    static QPainterPath capsule(const QRectF& rect);
    // The shape's outline as a line of `width` lying inside its edge.
    static QPainterPath innerStroke(const QRectF& rect, qreal radius, qreal width);

    // The exposed part of a shape of `rect`, split by how to paint it. In `straight` its
    // sides, and an outline up to 2 wide, run straight up and down on whole pixels:
    // rectangles paint it. The rows of its corners need the shape rasterised, which costs
    // by the row the shape spans: each of `corners` is painted clipped to `clip` from a
    // shape of `frame`, the same there as the whole shape but no taller than it needs.
    struct Part {
        QRegion clip;
        QRectF frame;
    };
    struct Bands {
        QRect straight;
        QList<Part> corners;
    };
    static Bands bands(const QRect& rect, qreal radius, const QRect& exposed);
};
