/*
 * Draws a one-pixel line at y 4 of a widget fixed 9 high, resolving the colour at every paint so
 * an appearance change needs only update().
 */
#include "shared/markdown/RuleBlock.h"

#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Theme.h"

#include <QPainter>

RuleBlock::RuleBlock(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(9);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    AppearanceFollower::follow(this, [this] { update(); });
}

void RuleBlock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRect(0, 4, width(), 1), Theme::border.resolve(this));
}
