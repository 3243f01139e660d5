/*
 * Paints a named illustration centred in a fixed frame, asking for its pixmap at each repaint so
 * that the scheme and the screen's pixel ratio are current.
 */
#include "shared/theme/AssetImage.h"

#include "shared/theme/Appearance.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/ImageAssets.h"

#include <QPainter>

AssetImage::AssetImage(QString name, QSize frame, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_frame(frame)
{
    setFixedSize(frame);
    setAttribute(Qt::WA_TranslucentBackground);
    AppearanceFollower::follow(this, [this] { update(); });
}

void AssetImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPixmap pm = ImageAssets::pixmap(m_name, QSizeF(size()), Appearance::schemeOf(this),
                                           devicePixelRatioF());
    if (pm.isNull())
        return;
    // Centring needs logical pixels: a pixmap 200 pixels wide at ratio 2 takes up 100.
    const QSizeF logical = pm.deviceIndependentSize();
    p.drawPixmap(QPointF((width() - logical.width()) / 2, (height() - logical.height()) / 2), pm);
}
