/*
 * Sizes, positions and paints a capsule with a symbol and one line of text over its parent.
 * setText(), setBelow(), the show event and the event filter all end in place(), which works out
 * the geometry from sizeHint(), the parent's width and the anchor's lower edge. sizeHint() and
 * paintEvent() share the same paddings and font, so the two must change together.
 */
#include "features/workspace/BusyBanner.h"

#include "shared/components/TextStyles.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/Theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
constexpr qreal kPadX = 12;
constexpr qreal kPadY = 6;
constexpr qreal kSpacing = 6;
} // namespace

BusyBanner::BusyBanner(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"busyBanner"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // The parent must not be null. Its resizes reach eventFilter(), which centres the banner
    // again.
    parent->installEventFilter(this);
    AppearanceFollower::follow(this, [this] { update(); });
    hide();
}

void BusyBanner::setText(const QString& text)
{
    m_text = text;
    place();
    update();
}

QSize BusyBanner::sizeHint() const
{
    const QFontMetricsF fm(TextStyles::font(TextStyle::callout));
    const qreal symbol = Icons::boxForTextSize(TextStyles::pixels(TextStyle::callout));
    // Rounded up so that a fractional text width is not elided: with a 16 px symbol and 100.3 px
    // of text, 24 + 16 + 6 + 100.3 gives 147.
    return QSizeF(std::ceil(2 * kPadX + symbol + kSpacing + fm.horizontalAdvance(m_text)),
                  std::ceil(2 * kPadY + std::max(fm.height(), symbol)))
        .toSize();
}

void BusyBanner::place()
{
    QWidget* host = parentWidget();
    // A hidden banner is placed when it shows: measuring its text loads a font.
    if (!host || isHidden())
        return;
    // Keeps 8 px free on either side: in a host 400 px wide, a 500 px hint becomes 384 and starts
    // at x = 8. The text is then elided when painted.
    const QSize size = sizeHint().boundedTo(QSize(std::max(0, host->width() - 16), sizeHint().height()));
    int top = kTopOffset;
    // The anchor's lower edge in the host's coordinates, so the host must be an ancestor of the
    // anchor. A deleted or hidden anchor adds nothing.
    if (m_anchor && m_anchor->isVisible())
        top += m_anchor->mapTo(host, QPoint(0, m_anchor->height())).y();
    setGeometry((host->width() - size.width()) / 2, top, size.width(), size.height());
    raise();
}

void BusyBanner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    place();
}

void BusyBanner::setBelow(QWidget* anchor)
{
    if (m_anchor)
        m_anchor->removeEventFilter(this);
    m_anchor = anchor;
    if (anchor)
        anchor->installEventFilter(this);
    place();
}

bool BusyBanner::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == parentWidget() || watched == m_anchor)
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    // The base returns false, so the watched widgets still receive their events.
    return QWidget::eventFilter(watched, event);
}

void BusyBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the 1 px outline lies wholly inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A thin material: the surface, mostly opaque, over whatever lies beneath.
    p.setPen(QPen(Theme::border.resolve(this), 1));
    p.setBrush(Theme::surface.opacity(0.92).resolve(this));
    p.drawPath(Squircle::capsule(bounds));

    const QFont font = TextStyles::font(TextStyle::callout);
    const qreal symbol = Icons::boxForTextSize(TextStyles::pixels(TextStyle::callout));
    const QColor foreground = Theme::text.resolve(this);
    Icons::paint(&p, QRectF(kPadX, (height() - symbol) / 2, symbol, symbol), "arrow.triangle.2.circlepath"_sf,
                 foreground);
    p.setFont(font);
    p.setPen(foreground);
    const QRectF textRect(kPadX + symbol + kSpacing, 0, width() - 2 * kPadX - symbol - kSpacing, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(font).elidedText(m_text, Qt::ElideRight, textRect.width()));
}
