#pragma once

#include "shared/theme/ColorScheme.h"

#include <QColor>
#include <QRectF>

class QPainter;
class QStyleOption;

// The shapes stock controls share, so that the style and the components that draw a
// control of their own (a segmented choice) look alike: a rounded panel, a field with its
// focus ring, and the small chevron of a menu or a choice.
namespace ControlPainter {

constexpr qreal kRadius = 6;

enum class Chevron { down, up };

// A plain raised button's panel: fill, 1 px border, and the hover or pressed tint.
void buttonPanel(QPainter* painter, const QRectF& rect, ColorScheme scheme, bool hover, bool pressed,
                 qreal radius = kRadius);
// A filled panel without a border (the prominent button, a chosen segment).
void filledPanel(QPainter* painter, const QRectF& rect, const QColor& fill, qreal radius = kRadius);
// A text field: the field fill, a visible 1 px border, and while focused a 2 px accent ring.
void field(QPainter* painter, const QRectF& rect, ColorScheme scheme, bool focused, bool enabled);
// The 2 px ring that shows keyboard focus, drawn on the rect's outer edge. Given the fill
// it surrounds, a 2 px line of the contrasting halo follows inside it where the ring alone
// would not stand out from that fill, so the ring reads against both sides.
void focusRing(QPainter* painter, const QRectF& rect, ColorScheme scheme, qreal radius = kRadius,
               const QColor& fill = {});
// A check box's or radio button's box, from the option's palette and state: outlined
// when off, filled with the highlight and marked when on (a dash when partly on).
void indicator(QPainter* painter, const QStyleOption* option, bool radio);
// A small chevron centred on `centre`, about 8 x 4 logical pixels.
void chevron(QPainter* painter, const QPointF& centre, const QColor& color, Chevron direction = Chevron::down);

} // namespace ControlPainter
