/*
 * Renders SVG illustrations from the resources into pixmaps, recoloured for a scheme and scaled to
 * fit a box. The pixmap function joins the resolved swap colours into one string that serves
 * twice: in the cache key, so a changed colour gives a new picture, and as the list render() cuts
 * its replacements from. Both walk kSwaps in the same order, which the cutting relies on. Memory
 * is searched first, then RenderCache, and drawing comes last.
 */
#include "shared/theme/ImageAssets.h"

#include "shared/theme/RenderCache.h"
#include "shared/theme/SvgDrawing.h"
#include "shared/theme/Theme.h"

#include <QCache>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// The artwork is drawn in the dark theme's colours; these are swapped for the colours of
// the appearance it is shown in.
const struct {
    // Compared byte for byte with the SVG text, so the artwork has to spell the colour in the same
    // upper case.
    const char* dark;
    ThemeColor color;
} kSwaps[] = {
    {"#0A84FF", Theme::accent},   {"#3AA8F0", Theme::accentAlt}, {"#0B1222", Theme::surface},
    {"#111A2E", Theme::raised},   {"#1A2540", Theme::border},    {"#7D8BA8", Theme::subtle},
    {"#4ADE80", Theme::added},    {"#F87171", Theme::removed},   {"#060A14", Theme::canvas},
    {"#E6EAF2", Theme::text},
};

// `colours`: the swaps' colours in their order, as #RRGGBB.
QImage render(const QString& name, const QSizeF& box, const QString& colours, qreal devicePixelRatio)
{
    QFile f(ImageAssets::resourcePath(name));
    if (!f.open(QIODevice::ReadOnly))
        return QImage();
    QByteArray svg = f.readAll();
    qsizetype at = 0;
    for (const auto& s : kSwaps) {
        // Each colour takes seven characters, the # included, so the third swap reads from
        // position 14.
        svg.replace(s.dark, colours.mid(at, 7).toLatin1());
        at += 7;
    }
    const std::unique_ptr<SvgModule::Drawing> drawing = SvgDrawing::open(svg);
    if (!drawing)
        return QImage();
    QSizeF size = drawing->defaultSize();
    // Artwork without a size of its own fills the whole box.
    if (size.isEmpty())
        size = box;
    // Keeps the proportions, so the result can be smaller than the box: 200 x 100 artwork in a 120
    // x 120 box becomes 120 x 60.
    size.scale(box, Qt::KeepAspectRatio);
    QImage image((size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawing->render(&p, QRectF(QPointF(), image.size()));
    p.end();
    // Set only after painting. Set earlier, it would scale the painter as well, and the drawing,
    // already measured in device pixels, would run past the edges.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

} // namespace

QString ImageAssets::resourcePath(const QString& name)
{
    return u":/images/"_s + name + u".svg"_s;
}

bool ImageAssets::has(const QString& name)
{
    // A name with a slash is refused, which keeps lookups directly under :/images/.
    return !name.isEmpty() && !name.contains(u'/') && QFile::exists(resourcePath(name));
}

QPixmap ImageAssets::pixmap(const QString& name, const QSizeF& box, ColorScheme scheme,
                            qreal devicePixelRatio)
{
    if (!has(name) || box.isEmpty())
        return QPixmap();
    if (devicePixelRatio <= 0)
        devicePixelRatio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QString colours;
    // HexRgb gives the fixed seven characters that render() counts on; any alpha is dropped.
    for (const auto& s : kSwaps)
        colours += s.color.resolve(scheme).name(QColor::HexRgb).toUpper();
    // Every paint of an illustration asks again, and an earlier start has drawn it already.
    static QCache<QString, QPixmap> cache(8 * 1024 * 1024);
    const QString key = u"asset|"_s + name + u'|' + QString::number(box.width()) + u'x'
        + QString::number(box.height()) + u'|' + QString::number(devicePixelRatio) + u'|' + colours;
    if (const QPixmap* hit = cache.object(key))
        return *hit;
    QImage image = RenderCache::find(key);
    if (image.isNull()) {
        image = render(name, box, colours, devicePixelRatio);
        // A failure is stored in neither cache, so the next call tries again.
        if (image.isNull())
            return QPixmap();
        RenderCache::insert(key, image);
    }
    QPixmap pm = QPixmap::fromImage(image);
    pm.setDevicePixelRatio(devicePixelRatio);
    // The cost is the picture's size in bytes, counted against the 8 MiB limit.
    cache.insert(key, new QPixmap(pm), qMax<qsizetype>(1, image.sizeInBytes()));
    return pm;
}
