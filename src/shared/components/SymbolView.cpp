/*
 * Paints one icon in a box whose size is fixed at construction. setSymbol() changes only name and
 * colour, so it needs a repaint but no new layout.
 */
#include "shared/components/SymbolView.h"

#include <QPainter>

#include <cmath>

SymbolView::SymbolView(const QString& name, const ThemeColor& color, qreal textPixels, Icons::Weight weight,
                       QWidget* parent)
    : QWidget(parent), m_name(name), m_color(color), m_weight(weight)
{
    // Rounded up so that a fractional box still fits: 15.2 becomes 16.
    const int side = int(std::ceil(Icons::boxForTextSize(textPixels)));
    setFixedSize(side, side);
}

void SymbolView::setSymbol(const QString& name, const ThemeColor& color)
{
    if (name == m_name && color == m_color)
        return;
    m_name = name;
    m_color = color;
    update();
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Icons::paint(&p, QRectF(rect()), m_name, m_color.resolve(this), m_weight);
}
