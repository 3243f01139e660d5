/*
 * Draws a one-pixel line whose theme colour is resolved again on each paint.
 */
#include "shared/components/Divider.h"

#include "shared/theme/Theme.h"

#include <QPainter>

Divider::Divider(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Theme::border.resolve(this));
}
