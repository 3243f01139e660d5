/*
 * Turns a symbol name, colour, size and stroke weight into a tinted pixmap, drawn from SVG files
 * in the resources. Painting and QIcon both end in Icons::pixmap, which looks in a memory cache,
 * then in RenderCache, and parses the SVG only when both miss. The icon engine keeps the name,
 * colour and weight instead of a picture, so it can serve whatever size is asked for. The caches
 * are function statics without a lock, so calls belong on the GUI thread, which QPixmap needs
 * anyway.
 */
#include "shared/theme/Icons.h"

#include "shared/theme/RenderCache.h"
#include "shared/theme/SvgDrawing.h"

#include <QCache>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

const QString kMapPath = u":/icons/icons.map"_s;

// Name → resource path, read once from the map compiled into the resources.
const QHash<QString, QString>& map()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        QFile f(kMapPath);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qWarning("Icons: the icon map is missing from the resources");
            return t;
        }
        QTextStream in(&f);
        while (!in.atEnd()) {
            // Everything from the first # on is a comment, so a line that holds only a comment
            // ends up empty and is skipped.
            const QString line = in.readLine().section(u'#', 0, 0).trimmed();
            if (line.isEmpty())
                continue;
            // No regular expression: one compiled per line was a noticeable part of the start.
            const QStringList parts = line.simplified().split(u' ');
            // A line "a b" maps a to :/icons/b.svg. Further words are ignored, a lone word is
            // skipped, and a repeated name keeps its last entry.
            if (parts.size() >= 2)
                t.insert(parts.at(0), u":/icons/"_s + parts.at(1) + u".svg"_s);
        }
        return t;
    }();
    return table;
}

// Reads each file once and keeps the bytes; a failed read is kept too, as an empty array, and not
// tried again. The returned copy shares its data until it is changed, so the replacements in
// render() leave the kept source as it was.
QByteArray svgSource(const QString& path)
{
    static QHash<QString, QByteArray> sources;
    auto it = sources.find(path);
    if (it == sources.end()) {
        QFile f(path);
        it = sources.insert(path, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return *it;
}

QImage render(const QString& name, const QColor& color, int pixels, Icons::Weight weight)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Clearing it first also makes the early returns below
    // give a transparent picture.
    image.fill(Qt::transparent);
    const QString path = Icons::resourcePath(name);
    if (path.isEmpty() || pixels <= 0)
        return image;
    QByteArray svg = svgSource(path);
    // The tint is put into the SVG text before parsing. HexRgb leaves the alpha out, so it is
    // applied as the painter's opacity further down.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    // Matches only this exact attribute text; strokes with another width keep theirs at every
    // weight.
    svg.replace("stroke-width=\"2\"",
                "stroke-width=\"" + QByteArray::number(Icons::strokeWidth(weight)) + '"');
    const std::unique_ptr<SvgModule::Drawing> drawing = SvgDrawing::open(svg);
    if (!drawing)
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(color.alphaF());
    drawing->render(&p, QRectF(0, 0, pixels, pixels));
    return image;
}

// Lets a QIcon draw the symbol on demand. The icon's on or off state is ignored, and of the modes
// only Disabled changes the look.
class TintedIconEngine : public QIconEngine {
public:
    TintedIconEngine(QString name, QColor color, Icons::Weight weight)
        : m_name(std::move(name)), m_color(color), m_weight(weight) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        Icons::paint(painter, rect, m_name, tint(mode), m_weight);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // An explicit 1.0, since 0 would make Icons::pixmap use the application's ratio.
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        return Icons::pixmap(m_name, tint(mode), std::min(size.width(), size.height()), m_weight, scale);
    }
    QIconEngine* clone() const override { return new TintedIconEngine(m_name, m_color, m_weight); }
    QString key() const override { return u"quillmere-tinted"_s; }
    QString iconName() override { return m_name; }
    bool isNull() override { return !Icons::has(m_name); }

private:
    QColor tint(QIcon::Mode mode) const
    {
        QColor c = m_color;
        // Multiplies the alpha, so a colour that is already half transparent drops to 0.2 when
        // disabled.
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.4f);
        return c;
    }
    QString m_name;
    QColor m_color;
    Icons::Weight m_weight;
};

} // namespace

bool Icons::has(const QString& name) { return map().contains(name); }

QStringList Icons::names()
{
    // A QHash has no stable order, so the keys are sorted to give the same list each time.
    QStringList n = map().keys();
    n.sort();
    return n;
}

QString Icons::resourcePath(const QString& name) { return map().value(name); }

qreal Icons::strokeWidth(Weight weight)
{
    switch (weight) {
    case Weight::ultraLight: return 1.0;
    case Weight::thin: return 1.25;
    case Weight::light: return 1.5;
    case Weight::regular: return 2.0;
    case Weight::medium: return 2.25;
    case Weight::semibold: return 2.5;
    case Weight::bold: return 2.75;
    case Weight::heavy: return 3.0;
    case Weight::black: return 3.25;
    }
    return 2.0;
}

QPixmap Icons::pixmap(const QString& name, const QColor& color, qreal size, Weight weight,
                      qreal devicePixelRatio)
{
    if (devicePixelRatio <= 0)
        devicePixelRatio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Device pixels: size 16 at a ratio of 1.5 gives 24. A negative size counts as 0.
    const int pixels = qMax(0, qRound(size * devicePixelRatio));

    // The limit is in bytes, matching the cost given at the insert below: a 24 px icon costs 24 *
    // 24 * 4 = 2304.
    static QCache<QString, QPixmap> cache(16 * 1024 * 1024);
    // Holds whatever changes the result. The ratio is needed beside the pixel count: size 16 at 2
    // and size 32 at 1 are both 32 pixels but carry different ratios. New inputs to the drawing
    // must be added here.
    const QString key = u"icon|"_s + name + u'|' + QString::number(pixels) + u'|'
        + QString::number(devicePixelRatio) + u'|' + QString::number(int(weight)) + u'|'
        + QString::number(color.rgba(), 16);
    if (QPixmap* hit = cache.object(key))
        return *hit;
    // Parsing and drawing the SVG costs far more than reading what an earlier start drew.
    QImage image = RenderCache::find(key);
    if (image.isNull()) {
        if (!has(name)) {
            static QSet<QString> warned;
            if (!warned.contains(name)) {
                warned.insert(name);
                qWarning("Icons: no icon for the symbol \"%s\"", qPrintable(name));
            }
        }
        image = render(name, color, pixels, weight);
        // The blank picture of an unknown name stays in the memory cache only.
        if (has(name))
            RenderCache::insert(key, image);
    }
    QPixmap pm = QPixmap::fromImage(image);
    pm.setDevicePixelRatio(devicePixelRatio);
    // The cache owns its copy and may delete it at once or on a later insert, so the local pixmap
    // is what gets returned.
    cache.insert(key, new QPixmap(pm), qMax(1, pixels * pixels * 4));
    return pm;
}

QIcon Icons::icon(const QString& name, const QColor& color, Weight weight)
{
    return QIcon(new TintedIconEngine(name, color, weight));
}

void Icons::paint(QPainter* painter, const QRectF& rect, const QString& name, const QColor& color,
                  Weight weight)
{
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // Rendering at the device's own ratio keeps icons sharp when a window sits on a screen with
    // another scale.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = pixmap(name, color, side, weight, dpr);
    // The source rectangle is in the pixmap's real pixels: a 16 px box at ratio 2 draws from 32 x
    // 32.
    painter->drawPixmap(box, pm, QRectF(0, 0, pm.width(), pm.height()));
}
