/*
 * Paints the panels, text fields, focus rings, chevrons and check marks of stock controls with a
 * painter the caller owns. Each public function saves the painter's state before it changes it and
 * restores it at the end, so no pen, brush or opacity carries over into the caller's next drawing.
 * Panels, fields and rings look their colours up in ControlColors by scheme or are given a fill,
 * while the indicator reads the option's palette. A focused field draws itself first and then
 * hands over to focusRing, which covers the border.
 */
#include "shared/theme/ControlPainter.h"

#include "shared/theme/ControlColors.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

namespace ControlPainter {

namespace {

// Scales the alpha the colour already has instead of replacing it: 0.5 scaled by 0.8 gives 0.4.
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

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
    // A 1 px pen is centred on its path. Moving the path in by half a pixel makes the line cover
    // the outermost pixel exactly, where an edge on the pixel boundary would smear over two.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = rounded(inner, radius);
    painter->fillPath(path, ControlColors::buttonFill(scheme));
    // Pressed wins when both flags are set. The tint goes on before the border, so the outline is
    // painted over it.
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
    painter->strokePath(path, QPen(ControlColors::fieldBorder(scheme), 1));
    painter->restore();
    // Drawn after the restore, on the full rect: the 2 px ring covers the 1 px border just
    // painted.
    if (focused && enabled)
        focusRing(painter, rect, scheme);
}

void focusRing(QPainter* painter, const QRectF& rect, ColorScheme scheme, qreal radius, const QColor& fill)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // With the path 1 px inside, the 2 px pen covers the band from 0 to 2 px. The radius shrinks
    // by the same 1 px to keep the corners concentric, and stops at 0 for small radii.
    painter->strokePath(rounded(rect.adjusted(1, 1, -1, -1), std::max(0.0, radius - 1)),
                        QPen(ControlColors::focusRing(scheme), 2));
    // An inset of 3 puts this line on the band from 2 to 4 px, directly against the ring without
    // overlapping it.
    if (const QColor halo = ControlColors::focusHalo(fill, scheme); halo.isValid())
        painter->strokePath(rounded(rect.adjusted(3, 3, -3, -3), std::max(0.0, radius - 3)), QPen(halo, 2));
    painter->restore();
}

void chevron(QPainter* painter, const QPointF& centre, const QColor& color, Chevron direction)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    // The y axis points down, so +2 puts the middle point below the two ends and the tip points
    // down; -2 turns it over.
    const qreal dy = direction == Chevron::down ? 2 : -2;
    const QPointF pts[] = {centre + QPointF(-3.5, -dy), centre + QPointF(0, dy), centre + QPointF(3.5, -dy)};
    painter->drawPolyline(pts, 3);
    painter->restore();
}

void indicator(QPainter* painter, const QStyleOption* option, bool radio)
{
    const QPalette& pal = option->palette;
    const bool enabled = option->state & QStyle::State_Enabled;
    const bool on = option->state & QStyle::State_On;
    const bool partial = option->state & QStyle::State_NoChange;
    const bool filled = on || partial;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!enabled)
        painter->setOpacity(0.45);
    // The 1 px inset leaves room for the outer half of the outline. The shape is then the largest
    // centred square: an 18 x 14 option gives 16 x 12, so a side of 12.
    const QRectF r = QRectF(option->rect).adjusted(1, 1, -1, -1);
    const qreal side = std::min(r.width(), r.height());
    const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);

    QPainterPath shape;
    if (radio)
        shape.addEllipse(box);
    else
        shape = Squircle::path(box, side * 0.25);
    if (filled) {
        painter->fillPath(shape, pal.color(QPalette::Highlight));
    } else {
        painter->fillPath(shape, pal.color(QPalette::Base));
        painter->strokePath(shape, QPen(withAlpha(pal.color(QPalette::PlaceholderText), 0.8), 1.0));
    }

    const QColor mark = pal.color(QPalette::HighlightedText);
    if (radio && on) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(mark);
        painter->drawEllipse(box.center(), side * 0.2, side * 0.2);
    } else if (!radio && filled) {
        // The stroke grows with the box, 2.08 px at a side of 16, but stays at 1.5 px once the
        // side falls below about 11.5.
        QPen pen(mark, std::max(1.5, side * 0.13), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // Tested before the tick, so a box that carries both the partial and the on state shows
        // the dash.
        if (partial) {
            painter->drawLine(QPointF(box.left() + side * 0.28, box.center().y()),
                              QPointF(box.right() - side * 0.28, box.center().y()));
        } else {
            // The tick's corners are fractions of the side, so it scales with the box: at 16 the
            // lowest point lies 7.04 px across and 11.2 px down.
            const QPointF pts[] = {
                {box.left() + side * 0.27, box.top() + side * 0.53},
                {box.left() + side * 0.44, box.top() + side * 0.70},
                {box.left() + side * 0.75, box.top() + side * 0.33},
            };
            painter->drawPolyline(pts, 3);
        }
    }
    painter->restore();
}

} // namespace ControlPainter
