#include "app/AppIcon.h"

#include "shared/theme/ImageAssets.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

QIcon AppIcon::icon()
{
    // Drawn here rather than left to an icon engine plugin, which a system may lack and
    // which would be loaded for this one picture.
    QSvgRenderer renderer(ImageAssets::resourcePath(u"AppIcon"_s));
    QIcon icon;
    if (!renderer.isValid())
        return icon;
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, side, side));
        p.end();
        icon.addPixmap(QPixmap::fromImage(std::move(image)));
    }
    return icon;
}
