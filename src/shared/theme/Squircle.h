#pragma once

#include <QPainterPath>
#include <QRectF>

// Rounded rectangles with continuous corners: the curvature eases into the straight
// edges instead of meeting them as a circular arc. Every rounded shape uses this.
struct Squircle {
    // A radius too large for the continuous curve (as for a capsule) is drawn as the
    // rounded rectangle closest to it, never larger than half the shorter side.
    static QPainterPath path(const QRectF& rect, qreal radius);
    static QPainterPath capsule(const QRectF& rect);
    // The shape's outline as a line of `width` lying inside its edge.
    static QPainterPath innerStroke(const QRectF& rect, qreal radius, qreal width);
};
