#include "shared/theme/AccentGlow.h"

#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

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
    QPainter p(this);
    const QPointF centre(width() / 2.0, 0);
    // Faded out inside the view's own edges: a wash cut off at a narrow column's sides
    // would show as a tinted rectangle.
    const qreal radius = std::min({kRadius, width() / 2.0, qreal(height())});
    if (radius <= 0)
        return;
    QRadialGradient g(centre, radius);
    QColor from = Theme::accent.resolve(this);
    from.setAlphaF(from.alphaF() * m_opacity);
    QColor to = from;
    to.setAlphaF(0);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(rect(), g);
}
