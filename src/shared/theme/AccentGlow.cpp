#include "shared/theme/AccentGlow.h"

#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QImage>
#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

AccentGlow* AccentGlow::install(QWidget* target, qreal opacity)
{
    return new AccentGlow(target, opacity);
}

AccentGlow::AccentGlow(QWidget* target, qreal opacity)
    : QWidget(target)
    , m_opacity(opacity)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(target->rect());
    lower();
    show();
    target->installEventFilter(this);
    AppearanceFollower::follow(this, [this] { update(); });
}

bool AccentGlow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::ChildAdded)
            lower();
    }
    return false;
}

void AccentGlow::paintEvent(QPaintEvent*)
{
    // Faded out inside the view's own edges: a wash cut off at a narrow column's sides
    // would show as a tinted rectangle.
    const qreal radius = std::min({kRadius, width() / 2.0, qreal(height())});
    if (radius <= 0)
        return;
    QColor from = Theme::accent.resolve(this);
    from.setAlphaF(from.alphaF() * m_opacity);
    QColor to = from;
    to.setAlphaF(0);

    // The top edge too: at full strength there, the wash would meet the bar above it in a
    // hard line. Drawn apart and masked, since the mask must not touch what lies beneath.
    const qreal dpr = devicePixelRatioF();
    const QSize box(width(), int(std::ceil(radius)));
    QImage wash(box * dpr, QImage::Format_ARGB32_Premultiplied);
    wash.setDevicePixelRatio(dpr);
    wash.fill(Qt::transparent);
    {
        QPainter w(&wash);
        QRadialGradient g(QPointF(width() / 2.0, 0), radius);
        g.setColorAt(0, from);
        g.setColorAt(1, to);
        w.fillRect(QRectF(QPointF(0, 0), box), g);
        QLinearGradient fade(0, 0, 0, radius * kTopFade);
        fade.setColorAt(0, Qt::transparent);
        fade.setColorAt(1, Qt::black);
        w.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        w.fillRect(QRectF(QPointF(0, 0), box), fade);
    }
    QPainter(this).drawImage(QPointF(0, 0), wash);
}
