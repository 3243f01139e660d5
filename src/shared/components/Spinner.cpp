/*
 * Draws a ring of fading spokes and turns it by moving the brightest one. A looping animation,
 * started on show and stopped on hide, yields a number that is reduced to m_step; paintEvent()
 * derives each spoke's opacity from its distance behind that step.
 */
#include "shared/components/Spinner.h"

#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {
constexpr int kSpokes = 12;
constexpr int kTurnMs = 1000;
} // namespace

Spinner::Spinner(Size size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_animation(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    m_animation->setStartValue(0);
    // The end value 12 and the restart at 0 both reduce to step 0, so the seam between turns shows
    // no jump. Each step lasts about 1000 / 12 = 83 ms.
    m_animation->setEndValue(kSpokes);
    m_animation->setDuration(kTurnMs);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const int step = v.toInt() % kSpokes;
        if (step == m_step)
            return;
        m_step = step;
        update();
    });
    AppearanceFollower::follow(this, [this] { update(); });
}

int Spinner::side(Size size)
{
    switch (size) {
    case Size::mini: return 10;
    case Size::small: return 16;
    case Size::regular: return 32;
    }
    return 16;
}

bool Spinner::isAnimating() const { return m_animation->state() == QAbstractAnimation::Running; }

QSize Spinner::sizeHint() const { return QSize(side(m_size), side(m_size)); }

void Spinner::showEvent(QShowEvent*)
{
    if (!isAnimating())
        m_animation->start();
}

void Spinner::hideEvent(QHideEvent*) { m_animation->stop(); }

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(width(), height());
    const qreal outer = s / 2;
    const qreal inner = outer * 0.45;
    // For a side of 16, spokes run from 3.6 to 8 pixels off the centre and are about 1.45 thick;
    // the minimum of 1 keeps small ones visible.
    const qreal thickness = std::max(1.0, s / 11);
    const QColor base = Theme::subtle.resolve(this);

    p.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < kSpokes; ++i) {
        // The brightest spoke leads; the ones behind it fade out.
        const int behind = (m_step - i + kSpokes) % kSpokes;
        QColor c = base;
        // The leading spoke keeps the full alpha and the last, 11 behind, gets a quarter. At step
        // 2, spoke 11 is (2 - 11 + 12) % 12 = 3 behind.
        c.setAlphaF(base.alphaF() * (1.0 - 0.75 * behind / (kSpokes - 1)));
        p.setPen(QPen(c, thickness, Qt::SolidLine, Qt::RoundCap));
        p.save();
        p.rotate(i * 360.0 / kSpokes);
        // The outer end stops half a thickness short, so the round cap does not pass the edge.
        p.drawLine(QPointF(0, -inner), QPointF(0, -outer + thickness / 2));
        p.restore();
    }
}
