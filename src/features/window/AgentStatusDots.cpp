/*
 * A button that paints one dot per agent from the store's statuses. No status is kept here:
 * dotColor() and dotToolTip() ask the store each time, so a status or appearance change needs no
 * more than a repaint. Painting and tooltips both take their positions from dotRect(), which keeps
 * the hover areas on the dots.
 */
#include "features/window/AgentStatusDots.h"

#include "core/appstore/AppStore.h"
#include "features/window/PlainToolTip.h"
#include "shared/models/RawEnum.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/AppearanceFollower.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {
// The platform's green and orange, lighter in the dark appearance.
QColor green(bool dark) { return dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x34, 0xC7, 0x59); }
QColor orange(bool dark) { return dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00); }
constexpr int kMargin = 2;
} // namespace

AgentStatusDots::AgentStatusDots(AppStore& store, std::function<void()> openSettings, QWidget* parent)
    : QAbstractButton(parent)
    , m_store(store)
{
    setObjectName(u"agentStatusDots"_s);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button but a click does not focus it, so the ring drawn in paintEvent() does
    // not appear after a click.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(u"Agents"_s);
    connect(this, &QAbstractButton::clicked, this, [openSettings = std::move(openSettings)] {
        if (openSettings)
            openSettings();
    });
    // update() is overloaded; this picks the one without arguments, which repaints the whole
    // widget.
    connect(&store, &AppStore::statusesChanged, this, qOverload<>(&QWidget::update));
    AppearanceFollower::follow(this, [this] { update(); });
}

QColor AgentStatusDots::dotColor(AgentKind agent) const
{
    const bool dark = Appearance::schemeOf(this) == ColorScheme::dark;
    const std::optional<AgentStatus> status = m_store.agentStatus(agent);
    // No status yet counts as not signed in and gives orange.
    return status && status->signedIn ? green(dark) : orange(dark);
}

QString AgentStatusDots::dotToolTip(AgentKind agent) const
{
    const std::optional<AgentStatus> status = m_store.agentStatus(agent);
    return agentDisplayName(agent) + u": "_s + (status ? status->detail : u"Checking…"_s);
}

QRect AgentStatusDots::dotRect(AgentKind agent) const
{
    const int index = agent == AgentKind::claude ? 0 : 1;
    // The first dot starts at x = 2 and the second at 2 + 7 + 6 = 15. Vertically they are centred
    // in the actual height.
    return QRect(kMargin + index * (kDot + kSpacing), (height() - kDot) / 2, kDot, kDot);
}

QSize AgentStatusDots::sizeHint() const
{
    const int n = int(allCases<AgentKind>().size());
    // For two agents this is 4 + 14 + 6 = 24 wide and 7 + 4 + 6 = 17 high. The width has to agree
    // with the steps in dotRect().
    return QSize(2 * kMargin + n * kDot + (n - 1) * kSpacing, kDot + 2 * kMargin + 6);
}

void AgentStatusDots::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (AgentKind agent : allCases<AgentKind>()) {
        p.setBrush(dotColor(agent));
        p.drawEllipse(QRectF(dotRect(agent)));
    }
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Appearance::shared().accent(Appearance::schemeOf(this)), 1.5));
        // Drawn inward by half the pen's 1.5 width, so the edge of the widget does not clip the
        // ring.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
}

bool AgentStatusDots::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        for (AgentKind agent : allCases<AgentKind>()) {
            // Each dot answers for its half of the button.
            QRect area = dotRect(agent).adjusted(-kSpacing / 2, -height(), kSpacing / 2, height());
            if (agent == AgentKind::claude)
                area.setLeft(0);
            else
                area.setRight(width());
            if (area.contains(help->pos())) {
                // Passing the area makes Qt hide the tip when the mouse leaves it, so moving to
                // the other dot can bring up that dot's own text.
                QToolTip::showText(help->globalPos(), plainToolTip(dotToolTip(agent)), this, area);
                return true;
            }
        }
        QToolTip::hideText();
        // Ignored so that Qt can offer the tooltip event to the parent widget.
        event->ignore();
        return true;
    }
    return QAbstractButton::event(event);
}
