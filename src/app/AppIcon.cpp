#include "app/AppIcon.h"

#include "shared/theme/ImageAssets.h"
#include "shared/theme/SvgDrawing.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>

using namespace Qt::StringLiterals;

QIcon AppIcon::icon()
{
    // Drawn here rather than left to an icon engine plugin, which a system may lack and
    // which would be loaded for this one picture.
    QIcon icon;
    QFile file(ImageAssets::resourcePath(u"AppIcon"_s));
    const std::unique_ptr<SvgModule::Drawing> drawing =
        file.open(QIODevice::ReadOnly) ? SvgDrawing::open(file.readAll()) : nullptr;
    if (!drawing)
        return icon;
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        drawing->render(&p, QRectF(0, 0, side, side));
        p.end();
        icon.addPixmap(QPixmap::fromImage(std::move(image)));
    }
    return icon;
}
