#include "shared/theme/ImageAssets.h"

#include "shared/theme/Theme.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

namespace {

// The artwork is drawn in the dark theme's colours; these are swapped for the colours of
// the appearance it is shown in.
const struct {
    const char* dark;
    ThemeColor color;
} kSwaps[] = {
    {"#0A84FF", Theme::accent},   {"#3AA8F0", Theme::accentAlt}, {"#0B1222", Theme::surface},
    {"#111A2E", Theme::raised},   {"#1A2540", Theme::border},    {"#7D8BA8", Theme::subtle},
    {"#4ADE80", Theme::added},    {"#F87171", Theme::removed},   {"#060A14", Theme::canvas},
    {"#E6EAF2", Theme::text},
};

} // namespace

QString ImageAssets::resourcePath(const QString& name)
{
    return u":/images/"_s + name + u".svg"_s;
}

bool ImageAssets::has(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && QFile::exists(resourcePath(name));
}

QPixmap ImageAssets::pixmap(const QString& name, const QSizeF& box, ColorScheme scheme,
                            qreal devicePixelRatio)
{
    if (!has(name) || box.isEmpty())
        return QPixmap();
    if (devicePixelRatio <= 0)
        devicePixelRatio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QFile f(resourcePath(name));
    if (!f.open(QIODevice::ReadOnly))
        return QPixmap();
    QByteArray svg = f.readAll();
    for (const auto& s : kSwaps) {
        const QColor c = s.color.resolve(scheme);
        svg.replace(s.dark, c.name(QColor::HexRgb).toUpper().toLatin1());
    }
    QSvgRenderer renderer(svg);
    QSizeF size = renderer.defaultSize();
    if (size.isEmpty())
        size = box;
    size.scale(box, Qt::KeepAspectRatio);
    QImage image((size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(QPointF(), image.size()));
    p.end();
    QPixmap pm = QPixmap::fromImage(image);
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}
