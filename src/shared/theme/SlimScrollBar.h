#pragma once

#include <QRect>
#include <QStyle>

class QPainter;
class QStyleOptionSlider;

// The application's scroll bar: no arrow buttons, the groove the whole bar, and a slim
// rounded thumb on a clear track that widens and darkens under the pointer.
namespace SlimScrollBar {

constexpr int kExtent = 12;
constexpr int kSliderMin = 24;

QRect subControlRect(const QStyleOptionSlider& bar, QStyle::SubControl sub);
void paint(QPainter* painter, const QStyleOptionSlider& bar);

} // namespace SlimScrollBar
