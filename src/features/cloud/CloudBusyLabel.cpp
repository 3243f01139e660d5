/*
 * Draws a small capsule with an icon and a line of text over its parent. The two child labels show
 * the content, while paintEvent() fills and outlines the shape behind them. Each setText() also
 * resizes and recentres the widget through place().
 */
#include "features/cloud/CloudBusyLabel.h"

#include "shared/components/TextStyles.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Icons.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

CloudBusyLabel::CloudBusyLabel(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"busy"_s);
    // Clicks pass through to whatever lies under the capsule.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(6);
    m_icon = new QLabel(this);
    layout->addWidget(m_icon);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(TextStyles::font(TextStyle::callout));
    layout->addWidget(m_text);
    AppearanceFollower::follow(this, [this] { restyle(); });
    restyle();
}

QString CloudBusyLabel::text() const { return m_text->text(); }

void CloudBusyLabel::setText(const QString& text)
{
    m_text->setText(text);
    place();
}

// Nothing here watches the parent's size, so place() has to be called again after the parent is
// resized.
void CloudBusyLabel::place()
{
    // The size must be settled first, because the centring uses width(): a 120-pixel label in a
    // 400-pixel parent lands at x = 140.
    adjustSize();
    if (parentWidget())
        move((parentWidget()->width() - width()) / 2, 8);
}

void CloudBusyLabel::restyle()
{
    const QColor text = Theme::text.resolve(this);
    // The colour is baked into the pixmap, so it is drawn anew on each restyle.
    m_icon->setPixmap(Icons::pixmap("cloud"_sf, text, Icons::boxForTextSize(12), Icons::Weight::regular,
                                    devicePixelRatioF()));
    TextColor::set(m_text, Theme::text);
    update();
}

void CloudBusyLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel of inset keeps the one-pixel outline inside the widget and on whole pixels.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(path, Theme::raised.opacity(0.92).resolve(this));
    p.setPen(QPen(Theme::border.resolve(this), 1));
    p.drawPath(path);
}
