/*
 * Paints the framed plus and its label by hand on top of QAbstractButton, which supplies the click
 * and keyboard handling. The same constants and label font feed sizeHint and paintEvent, so the
 * width asked for matches what is drawn. Colours are resolved at each paint, so a change of
 * appearance needs only an update().
 */
#include "features/window/NewWorkspaceButton.h"

#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {
constexpr int kFrame = 24;
constexpr qreal kFrameRadius = 7;
constexpr int kSpacing = 10;
constexpr int kLeading = 6 + 3; // lines the frame up with the rows' badges
QFont labelFont() { return Fonts::ui(12.5); }
} // namespace

NewWorkspaceButton::NewWorkspaceButton(QWidget* parent) : QAbstractButton(parent)
{
    setText(u"New workspace"_s);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Makes the widget repaint when the pointer enters or leaves, which the underMouse() colour in
    // paintEvent depends on.
    setAttribute(Qt::WA_Hover);
    AppearanceFollower::follow(this, [this] { update(); });
}

QSize NewWorkspaceButton::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    return QSize(kLeading + kFrame + kSpacing + fm.horizontalAdvance(text()) + 8, kFrame + 6);
}

void NewWorkspaceButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor subtle = Theme::subtle.resolve(this);
    const QColor ink = underMouse() || hasFocus() ? Theme::text.resolve(this) : subtle;
    // The half pixel centres the 1 px pen on whole pixels: in a 30 px high row the outline runs
    // from y 3.5 to 26.5 and covers 24 px.
    const QRectF frame(kLeading + 0.5, (height() - kFrame) / 2.0 + 0.5, kFrame - 1, kFrame - 1);
    p.setPen(QPen(Theme::border.resolve(this), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, kFrameRadius, kFrameRadius);
    const qreal box = Icons::boxForTextSize(10);
    Icons::paint(&p, QRectF(frame.center().x() - box / 2, frame.center().y() - box / 2, box, box), "plus"_sf,
                 ink, Icons::Weight::bold);
    p.setFont(labelFont());
    p.setPen(ink);
    const QRect textRect(int(frame.right()) + kSpacing, 0, width(), height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
}
