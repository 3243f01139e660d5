#include "shared/theme/Squircle.h"

#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace {

// How far along each edge a continuous corner of radius 1 reaches.
constexpr qreal kReach = 1.52866483;

// One corner from the end of one edge to the start of the next, in corner-local
// coordinates (a along the incoming edge away from the corner, b away from that edge),
// scaled by the radius. The curve is symmetric about the corner's diagonal.
struct CornerPoint {
    qreal a, b;
};
constexpr CornerPoint kCurve[] = {
    {1.08849323, 0.0}, {0.86840689, 0.0}, {0.66993427, 0.06549600}, // cubic
    {0.63149399, 0.07491100},                                         // line
    {0.37282392, 0.16905899}, {0.16906013, 0.37282401}, {0.07491176, 0.63149399}, // cubic
    {0.06549600, 0.66993427},                                         // line
    {0.0, 0.86840689}, {0.0, 1.08849323}, {0.0, kReach},              // cubic
};

} // namespace

QPainterPath Squircle::path(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    const QRectF r = rect.normalized();
    if (r.isEmpty())
        return path;
    const qreal shorter = std::min(r.width(), r.height());
    radius = std::max<qreal>(0, radius);
    if (radius <= 0) {
        path.addRect(r);
        return path;
    }
    if (radius * kReach > shorter / 2) {
        // No room for the eased curve: the best circular stand-in, up to a capsule.
        const qreal rr = std::min(radius, shorter / 2);
        path.addRoundedRect(r, rr, rr);
        return path;
    }

    // Corner frames: origin, direction of the incoming edge's axis (u, towards the
    // corner's previous edge) and of the next edge (v).
    struct Frame {
        QPointF corner, along, inward;
    };
    const Frame corners[] = {
        {r.topRight(), {-1, 0}, {0, 1}},
        {r.bottomRight(), {0, -1}, {-1, 0}},
        {r.bottomLeft(), {1, 0}, {0, -1}},
        {r.topLeft(), {0, 1}, {1, 0}},
    };
    auto at = [&](const Frame& f, CornerPoint p) {
        // a runs back along the incoming edge, b along the next one; at the end of the
        // corner (a = 0, b = reach) we are on the next edge.
        return f.corner + f.along * (p.a * radius) + f.inward * (p.b * radius);
    };

    path.moveTo(r.left() + kReach * radius, r.top());
    for (const Frame& f : corners) {
        path.lineTo(at(f, {kReach, 0}));
        path.cubicTo(at(f, kCurve[0]), at(f, kCurve[1]), at(f, kCurve[2]));
        path.lineTo(at(f, kCurve[3]));
        path.cubicTo(at(f, kCurve[4]), at(f, kCurve[5]), at(f, kCurve[6]));
        path.lineTo(at(f, kCurve[7]));
        path.cubicTo(at(f, kCurve[8]), at(f, kCurve[9]), at(f, kCurve[10]));
    }
    path.closeSubpath();
    return path;
}

QPainterPath Squircle::capsule(const QRectF& rect)
{
    const QRectF r = rect.normalized();
    return path(r, std::min(r.width(), r.height()) / 2);
}

namespace {

// Rows from the top and bottom of a shape that its corners' curves and an outline up to 2
// wide may reach.
int cornerRows(qreal radius)
{
    return int(std::ceil(std::max<qreal>(0, radius) * kReach)) + 2;
}

// `rect` with a top or bottom edge far beyond `shown` moved to just beyond it, where the
// corners it makes there are not seen; never so close to the other edge that the shape
// would change its kind of corner.
QRectF drawnPart(const QRect& rect, qreal radius, const QRect& shown)
{
    const int reach = cornerRows(radius);
    QRectF r(rect);
    const int top = qMin(shown.top(), rect.bottom() + 1 - reach) - reach;
    const int bottom = qMax(shown.bottom() + 1, rect.top() + reach) + reach;
    if (top > rect.top())
        r.setTop(top);
    if (bottom < rect.bottom() + 1)
        r.setBottom(bottom);
    return r;
}

} // namespace

Squircle::Bands Squircle::bands(const QRect& rect, qreal radius, const QRect& exposed)
{
    // Rasterising a shape costs about as much as this many rows of it again.
    constexpr int kPathRows = 170;
    const int reach = cornerRows(radius);
    const QRect shown = exposed & rect;
    Bands bands;
    if (shown.isEmpty())
        return bands;
    if (rect.height() <= 2 * reach) {
        bands.corners.append({QRegion(shown), drawnPart(rect, radius, shown)});
        return bands;
    }
    bands.straight = shown & rect.adjusted(0, reach, 0, -reach);
    const QRect top = shown & QRect(rect.left(), rect.top(), rect.width(), reach);
    const QRect bottom = shown & QRect(rect.left(), rect.bottom() - reach + 1, rect.width(), reach);
    if (!top.isEmpty() && !bottom.isEmpty() && bands.straight.height() < kPathRows) {
        bands.corners.append({QRegion(top) + QRegion(bottom), drawnPart(rect, radius, shown)});
        return bands;
    }
    for (const QRect& part : {top, bottom}) {
        if (!part.isEmpty())
            bands.corners.append({QRegion(part), drawnPart(rect, radius, part)});
    }
    return bands;
}

QPainterPath Squircle::innerStroke(const QRectF& rect, qreal radius, qreal width)
{
    const qreal h = width / 2;
    const QRectF inner = rect.adjusted(h, h, -h, -h);
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setJoinStyle(Qt::MiterJoin);
    return stroker.createStroke(path(inner, std::max<qreal>(0, radius - h)));
}
