#include "shared/components/CardHeader.h"

#include "shared/theme/Squircle.h"
#include "shared/theme/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kRadius = 10;

struct FramePaths {
    QRectF frame;
    QPainterPath shape;
    QPainterPath outline;
};

// The shape and outline of a frame, kept for the last few frames: a card repaints at the
// size it has (a hovered button, a streamed line), and stroking the outline costs as much
// as filling it.
const FramePaths& pathsFor(const QRectF& frame)
{
    static FramePaths kept[4];
    static int next = 0;
    for (const FramePaths& k : kept) {
        if (k.frame == frame && !k.shape.isEmpty())
            return k;
    }
    FramePaths& slot = kept[next];
    next = (next + 1) % 4;
    slot = {frame, Squircle::path(frame, kRadius), Squircle::innerStroke(frame, kRadius, 1)};
    return slot;
}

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
        const FramePaths& paths = pathsFor(part.frame);
        p.fillPath(paths.shape, background);
        p.save();
        p.setClipPath(paths.shape, Qt::IntersectClip);
        p.fillRect(QRectF(headerGeometry), raised);
        p.restore();
        p.fillPath(paths.outline, border);
    }
}
