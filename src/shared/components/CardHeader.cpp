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

void CardHeader::paintFrame(QWidget* card, const QRect& headerGeometry, const QRect& exposed)
{
    QPainter p(card);
    const QColor background = Theme::codeBackground.resolve(card);
    const QColor raised = Theme::raised.resolve(card);
    const QColor border = Theme::border.resolve(card);
    const Squircle::Bands bands = Squircle::bands(card->rect(), kRadius, exposed);
    if (!bands.straight.isEmpty()) {
        // Between the corners the card is whole pixels: rectangles draw it as the shape would.
        const QRect band = bands.straight;
        p.fillRect(band, background);
        p.fillRect(band & headerGeometry, raised);
        p.fillRect(QRect(0, band.top(), 1, band.height()), border);
        p.fillRect(QRect(card->width() - 1, band.top(), 1, band.height()), border);
    }
    p.setRenderHint(QPainter::Antialiasing);
    for (const Squircle::Part& part : bands.corners) {
        p.setClipRegion(part.clip);
        const QPainterPath shape = Squircle::path(part.frame, kRadius);
        p.fillPath(shape, background);
        p.save();
        p.setClipPath(shape, Qt::IntersectClip);
        p.fillRect(QRectF(headerGeometry), raised);
        p.restore();
        p.fillPath(Squircle::innerStroke(part.frame, kRadius, 1), border);
    }
}
