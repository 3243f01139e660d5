#include "shared/components/CardHeader.h"

#include "shared/theme/Squircle.h"
#include "shared/theme/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kRadius = 10;
} // namespace

CardHeader::CardHeader(QWidget* card, int spacing)
    : QWidget(card)
    , m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(12, 7, 12, 7);
    m_row->setSpacing(spacing);
}

void CardHeader::paintFrame(QWidget* card, const QRect& headerGeometry)
{
    QPainter p(card);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(card->rect());
    const QPainterPath shape = Squircle::path(r, kRadius);
    p.fillPath(shape, Theme::codeBackground.resolve(card));
    p.save();
    p.setClipPath(shape);
    p.fillRect(QRectF(headerGeometry), Theme::raised.resolve(card));
    p.restore();
    p.fillPath(Squircle::innerStroke(r, kRadius, 1), Theme::border.resolve(card));
}
