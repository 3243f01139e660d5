/*
 * Paints three dots whose opacity follows a sine wave, driven by a looping animation that runs
 * while the widget is shown. Each step stores the phase and asks for a repaint, and paintEvent
 * turns the phase into one opacity per dot.
 */
#include "shared/theme/WorkingDots.h"

#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Theme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace {
constexpr qreal kDot = 6;
constexpr qreal kSpacing = 4;
} // namespace

WorkingDots::WorkingDots(QWidget* parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setStartValue(0.0);
    // One full sine period, so the opacities at the end of a loop equal those at the next start.
    m_animation->setEndValue(2 * std::numbers::pi);
    m_animation->setDuration(1200);
    m_animation->setLoopCount(-1);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_phase = v.toDouble();
        update();
    });
    AppearanceFollower::follow(this, [this] { update(); });
}

qreal WorkingDots::dotOpacity(qreal phase, int index)
{
    // Each dot lags the one before by 0.7 radians, and the sine's negative half is cut to 0. At
    // phase 0 all three rest at 0.35; at π/2 dot 0 reaches 0.65 + 0.35 = 1.
    return std::max(0.0, std::sin(phase - 0.7 * index)) * 0.65 + 0.35;
}

bool WorkingDots::isAnimating() const { return m_animation->state() == QAbstractAnimation::Running; }

QSize WorkingDots::sizeHint() const { return QSize(int(3 * kDot + 2 * kSpacing), int(kDot)); }

void WorkingDots::showEvent(QShowEvent*)
{
    // Each showing starts again from phase 0.
    m_phase = 0;
    // start does nothing on a running animation, so it is stopped first.
    m_animation->stop();
    m_animation->start();
}

void WorkingDots::hideEvent(QHideEvent*) { m_animation->stop(); }

void WorkingDots::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor accent = Theme::accent.resolve(this);
    const qreal top = (height() - kDot) / 2;
    for (int i = 0; i < 3; ++i) {
        QColor c = accent;
        c.setAlphaF(accent.alphaF() * dotOpacity(m_phase, i));
        p.setBrush(c);
        p.drawEllipse(QRectF(i * (kDot + kSpacing), top, kDot, kDot));
    }
}
