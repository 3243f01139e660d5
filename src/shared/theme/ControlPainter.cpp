#include "shared/theme/ControlPainter.h"

#include "shared/theme/ControlColors.h"
#include "shared/theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace ControlPainter {

namespace {

QPainterPath rounded(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

void buttonPanel(QPainter* painter, const QRectF& rect, ColorScheme scheme, bool hover, bool pressed, qreal radius)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = rounded(inner, radius);
    painter->fillPath(path, ControlColors::buttonFill(scheme));
    if (pressed)
        painter->fillPath(path, ControlColors::pressedTint(scheme));
    else if (hover)
        painter->fillPath(path, ControlColors::hoverTint(scheme));
    painter->strokePath(path, QPen(ControlColors::border(scheme), 1));
    painter->restore();
}

void filledPanel(QPainter* painter, const QRectF& rect, const QColor& fill, qreal radius)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(rounded(rect, radius), fill);
    painter->restore();
}

void field(QPainter* painter, const QRectF& rect, ColorScheme scheme, bool focused, bool enabled)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!enabled)
        painter->setOpacity(0.6);
    const QPainterPath path = rounded(rect.adjusted(0.5, 0.5, -0.5, -0.5), kRadius);
    painter->fillPath(path, ControlColors::fieldFill(scheme));
    painter->strokePath(path, QPen(ControlColors::border(scheme), 1));
    painter->restore();
    if (focused && enabled)
        focusRing(painter, rect, scheme);
}

void focusRing(QPainter* painter, const QRectF& rect, ColorScheme scheme, qreal radius)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->strokePath(rounded(rect.adjusted(1, 1, -1, -1), std::max(0.0, radius - 1)),
                        QPen(Theme::accent.resolve(scheme), 2));
    painter->restore();
}

void chevron(QPainter* painter, const QPointF& centre, const QColor& color, Chevron direction)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    const qreal dy = direction == Chevron::down ? 2 : -2;
    const QPointF pts[] = {centre + QPointF(-3.5, -dy), centre + QPointF(0, dy), centre + QPointF(3.5, -dy)};
    painter->drawPolyline(pts, 3);
    painter->restore();
}

} // namespace ControlPainter
