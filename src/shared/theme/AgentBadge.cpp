/*
 * Paints an agent's tile and symbol and, while the agent runs, a ring whose opacity swings between
 * two levels. A looping animation writes m_progress, ringOpacity() turns that into an opacity, and
 * paintEvent() reads it on each repaint. The animation runs only while the badge is both running
 * and shown, so setRunning() and showEvent() start it, while setRunning(false) and hideEvent()
 * stop it and reset the pulse state.
 */
#include "shared/theme/AgentBadge.h"

#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/Theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

namespace {

// The ring's opacity at the two ends of a swing. kSwingMs covers one direction, so a full loop
// takes 1800 ms.
constexpr qreal kLow = 0.15;
constexpr qreal kHigh = 0.9;
constexpr int kSwingMs = 900;

// Ease in and out, as a cubic Bézier through (0.42, 0) and (0.58, 1).
QEasingCurve easeInOut()
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
}

} // namespace

AgentBadge::AgentBadge(AgentKind agent, qreal size, bool running, QWidget* parent)
    : QWidget(parent)
    , m_agent(agent)
    , m_size(size)
    , m_running(running)
    , m_animation(new QVariantAnimation(this))
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
    // One loop swings up and back down; each half eases in and out.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(2 * kSwingMs);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        static const QEasingCurve curve = easeInOut();
        const qreal t = v.toDouble();
        // Folds the loop in two: t = 0.25 and t = 0.75 both give 0.5, and t = 0.5 gives the peak
        // of 1. Both ends of the loop give 0, so it restarts without a jump.
        m_progress = curve.valueForProgress(t < 0.5 ? 2 * t : 2 - 2 * t);
        update();
    });
    AppearanceFollower::follow(this, [this] { update(); });
}

void AgentBadge::setAgent(AgentKind agent)
{
    m_agent = agent;
    update();
}

void AgentBadge::setRunning(bool running)
{
    // Repeating the current state must not restart a pulse that is under way.
    if (running == m_running)
        return;
    m_running = running;
    if (running) {
        // A hidden badge only records the state; showEvent() starts its pulse later.
        if (isVisible())
            startPulse();
    } else {
        // Stops at once, without animating out.
        m_animation->stop();
        m_pulse = false;
        m_progress = 0;
    }
    update();
}

void AgentBadge::startPulse()
{
    m_pulse = true;
    m_progress = 0;
    // start() does nothing on an animation that is already running, so it is stopped first to
    // begin again from zero.
    m_animation->stop();
    m_animation->start();
}

bool AgentBadge::isPulsing() const
{
    return m_running && m_animation->state() == QAbstractAnimation::Running;
}

qreal AgentBadge::ringOpacity() const
{
    if (!m_running)
        return 0;
    // Halfway through a swing this is 0.15 + 0.75 * 0.5 = 0.525. A running badge that is hidden
    // stays at the low end.
    return m_pulse ? kLow + (kHigh - kLow) * m_progress : kLow;
}

QSize AgentBadge::sizeHint() const
{
    // Rounds up so that a fractional size still fits: 21.5 needs 27.5 and gets 28, and tileRect()
    // centres the tile in the spare half pixel.
    const int side = qCeil(m_size + 2 * kRingOutset);
    return QSize(side, side);
}

QRectF AgentBadge::tileRect() const
{
    // QRect::center() would round to whole pixels; QRectF keeps the half pixel of an even side.
    const QPointF c = QRectF(rect()).center();
    return QRectF(c.x() - m_size / 2, c.y() - m_size / 2, m_size, m_size);
}

void AgentBadge::showEvent(QShowEvent*)
{
    if (m_running)
        startPulse();
}

void AgentBadge::hideEvent(QHideEvent*)
{
    // Nothing to animate off screen; showing again starts the pulse afresh.
    m_animation->stop();
    m_pulse = false;
    m_progress = 0;
}

void AgentBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = tileRect();
    const qreal radius = 0.3 * m_size;
    const QPainterPath shape = Squircle::path(tile, radius);

    const QColor accent = Theme::accent.resolve(this);
    if (m_agent == AgentKind::claude) {
        QLinearGradient g(tile.topLeft(), tile.bottomRight());
        g.setColorAt(0, Theme::accentAlt.resolve(this));
        g.setColorAt(1, accent);
        p.fillPath(shape, g);
    } else {
        p.fillPath(shape, Theme::raised.resolve(this));
    }

    const qreal symbol = Icons::boxForTextSize(0.48 * m_size);
    const QRectF symbolRect(tile.center().x() - symbol / 2, tile.center().y() - symbol / 2, symbol, symbol);
    if (m_agent == AgentKind::claude)
        Icons::paint(&p, symbolRect, "sparkle"_sf, Qt::white, Icons::Weight::bold);
    else
        Icons::paint(&p, symbolRect, "chevron.left.forwardslash.chevron.right"_sf, accent, Icons::Weight::bold);

    const qreal opacity = ringOpacity();
    if (opacity > 0) {
        QColor ring = accent;
        ring.setAlphaF(accent.alphaF() * opacity);
        const QRectF frame = tile.adjusted(-kRingOutset, -kRingOutset, kRingOutset, kRingOutset);
        p.fillPath(Squircle::innerStroke(frame, radius, 2.0), ring);
    }
}
