/*
 * Checks that symbol names used in the source have icons, that icons and illustrations draw at the
 * asked size, colour and scale, and that SVG drawing copes when its module is missing. The names
 * come from searching the source tree with regular expressions at run time, so the tests need the
 * sources as well as the bundled resources. Drawings are mostly judged by counting their opaque
 * pixels, not by comparing them with stored pictures.
 */
#include "TestRegistry.h"

#include "shared/theme/ImageAssets.h"
#include "shared/theme/Icons.h"
#include "shared/theme/SvgDrawing.h"

#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// cleanPath folds the ".." parts away, so fixtures in /q/tests/fixtures give /q/src.
// usedSymbolNames() cuts this prefix off by its length.
QString sourceRoot()
{
    return QDir::cleanPath(QString::fromUtf8(QUILLMERE_FIXTURES) + u"/../../src"_s);
}

// Every symbol name the code spells out: "name"_sf literals and literal first arguments
// of Icons calls.
QMap<QString, QString> usedSymbolNames()
{
    static const QRegularExpression marked(u"\"([^\"\\\\\\n]+)\"_sf\\b"_s);
    // Only a literal right after the bracket is found; a name passed in a variable must be marked
    // with _sf or have one of the endings below.
    static const QRegularExpression call(
        u"Icons::(?:icon|pixmap|has)\\(\\s*u?\"([^\"\\\\\\n]+)\""_s);
    // A dotted literal ending the way symbol names do ("xmark.circle.fill", "chevron.left")
    // is one even when it is not marked.
    static const QRegularExpression unmarked(
        u"\"([a-z0-9]+(?:\\.[a-z0-9]+)*\\.(?:fill|filled|circle|square|slash|badge|plus|minus|"
        u"left|right|up|down|backward|forward|clockwise|counterclockwise|dotted|rectangle|app))\""_s);
    // Sorted by name, so the list of missing icons comes out in alphabetical order.
    QMap<QString, QString> names; // name → first file that uses it
    QDirIterator it(sourceRoot(), {u"*.cpp"_s, u"*.h"_s}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The text is searched as it stands, so a name inside a comment counts as used too.
        const QString text = QString::fromUtf8(f.readAll());
        for (const auto* re : {&marked, &call, &unmarked}) {
            auto m = re->globalMatch(text);
            while (m.hasNext()) {
                const QString name = m.next().captured(1);
                // The first file found is kept. The extra 1 drops the slash: under /q/src,
                // /q/src/shared/A.cpp is noted as shared/A.cpp.
                if (!names.contains(name))
                    names.insert(name, path.mid(sourceRoot().size() + 1));
            }
        }
    }
    return names;
}

// Counts pixels with an alpha of 129 or more, which leaves out the faint edges of smoothed shapes.
int opaquePixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 128;
    return n;
}

} // namespace

class IconsTest : public QObject {
    Q_OBJECT
private slots:
    void everySymbolTheCodeUsesHasAnIcon()
    {
        const auto used = usedSymbolNames();
        // The walk must see the code at all: these are spelled out in the shared views.
        QVERIFY(used.contains(u"doc"_s));
        QVERIFY(used.contains(u"chevron.left.forwardslash.chevron.right"_s));
        // Gathers all the gaps before failing, so one run names each missing icon and a file that
        // uses it.
        QStringList missing;
        for (auto it = used.cbegin(); it != used.cend(); ++it) {
            if (!Icons::has(it.key()))
                missing << u"%1 (%2)"_s.arg(it.key(), it.value());
        }
        QVERIFY2(missing.isEmpty(), qPrintable(u"no icon mapped for: "_s + missing.join(u", "_s)));
    }

    void everyMappedIconIsBundledAndDraws()
    {
        const QStringList names = Icons::names();
        // With an empty list the loop below would pass without checking anything.
        QVERIFY(names.size() > 50);
        for (const QString& name : names) {
            // Checked apart from the drawing, to tell a missing file from one that draws nothing.
            QVERIFY2(QFile::exists(Icons::resourcePath(name)), qPrintable(name));
            const QImage img = Icons::pixmap(name, Qt::black, 24, Icons::Weight::regular, 1).toImage();
            QVERIFY2(opaquePixels(img) > 10, qPrintable(name));
        }
        QVERIFY(QFile::exists(u":/icons/LICENSE"_s));
    }

    void tintedAtDrawTimeAndCached()
    {
        const QImage red = Icons::pixmap(u"circle.fill"_s, QColor(255, 0, 0), 24, Icons::Weight::regular, 1).toImage();
        QCOMPARE(red.size(), QSize(24, 24));
        // The middle of a filled circle is away from its smoothed edge, so the colour can be
        // compared exactly.
        QCOMPARE(red.pixelColor(12, 12), QColor(255, 0, 0));
        const QImage half = Icons::pixmap(u"circle.fill"_s, QColor(0, 0, 255, 128), 24, Icons::Weight::regular, 1).toImage();
        QVERIFY(qAbs(half.pixelColor(12, 12).alpha() - 128) <= 2);
        // pixelColor() gives the colour with alpha divided out, so a half-transparent tint must
        // still read as full blue and not a darker one.
        QCOMPARE(half.pixelColor(12, 12).blue(), 255);

        // Heavier weights draw thicker strokes.
        const QImage light = Icons::pixmap(u"xmark"_s, Qt::black, 48, Icons::Weight::light, 1).toImage();
        const QImage bold = Icons::pixmap(u"xmark"_s, Qt::black, 48, Icons::Weight::bold, 1).toImage();
        // Bold must cover over half as much again: if light has 200 opaque pixels, bold needs more
        // than 300.
        QVERIFY(opaquePixels(bold) > opaquePixels(light) * 3 / 2);

        const QPixmap a = Icons::pixmap(u"doc"_s, Qt::green, 16, Icons::Weight::regular, 2);
        const QPixmap b = Icons::pixmap(u"doc"_s, Qt::green, 16, Icons::Weight::regular, 2);
        // Equal keys mean both pixmaps share the same contents, so the second was not drawn anew.
        // Size 16 at scale 2 is 32 device pixels.
        QCOMPARE(a.cacheKey(), b.cacheKey());
        QCOMPARE(a.size(), QSize(32, 32));
        QCOMPARE(a.devicePixelRatio(), 2.0);

        const QIcon icon = Icons::icon(u"trash"_s, Qt::black);
        QVERIFY(!icon.isNull());
        QVERIFY(opaquePixels(icon.pixmap(20, 20).toImage()) > 10);
    }

    void anUnknownNameDrawsNothing()
    {
        // Must be set before the call that warns. Qt Test fails the test if the message never
        // comes, so the warning itself is required.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"no icon for the symbol"_s));
        const QPixmap pm = Icons::pixmap(u"no.such.symbol"_s, Qt::black, 16, Icons::Weight::regular, 1);
        // An unknown name still gives a pixmap of the asked size, only blank, while icon() gives a
        // null icon.
        QCOMPARE(pm.size(), QSize(16, 16));
        QCOMPARE(opaquePixels(pm.toImage()), 0);
        QVERIFY(Icons::icon(u"no.such.symbol"_s, Qt::black).isNull());
    }

    void illustrationsFitTheirFrameInEitherAppearance()
    {
        for (const QString& name : {u"Welcome"_s, u"Assistant"_s, u"NoChanges"_s, u"CloudProject"_s, u"AppIcon"_s}) {
            QVERIFY2(ImageAssets::has(name), qPrintable(name));
            const QPixmap dark = ImageAssets::pixmap(name, QSizeF(200, 100), ColorScheme::dark, 1);
            QCOMPARE(dark.size(), QSize(100, 100)); // square artwork, aspect kept
            QVERIFY(opaquePixels(dark.toImage()) > 1000);
            const QPixmap light = ImageAssets::pixmap(name, QSizeF(200, 100), ColorScheme::light, 1);
            QVERIFY2(light.toImage() != dark.toImage(), qPrintable(name));
            // Kept drawings are told apart by scale too.
            const QPixmap sharp = ImageAssets::pixmap(name, QSizeF(200, 100), ColorScheme::dark, 2);
            QCOMPARE(sharp.size(), QSize(200, 200));
            QCOMPARE(sharp.devicePixelRatio(), 2.0);
            // Asked for again after the light and the double-scale drawings, so a cache that mixed
            // up scheme or scale would return the wrong one here.
            QCOMPARE(ImageAssets::pixmap(name, QSizeF(200, 100), ColorScheme::dark, 1).toImage(), dark.toImage());
        }
        QVERIFY(!ImageAssets::has(u"../icons/icons.map"_s));
        // Unlike Icons::pixmap(), an unknown name gives a null pixmap here, not a blank one.
        QVERIFY(ImageAssets::pixmap(u"Nope"_s, QSizeF(10, 10), ColorScheme::dark).isNull());
    }

    // SVG files are drawn through the SVG module; without it nothing is, and nothing fails.
    void drawingsNeedTheSvgModule_data()
    {
        QTest::addColumn<QByteArray>("module");
        QTest::addColumn<QByteArray>("svg");
        QTest::addColumn<QSizeF>("size"); // none: no drawing
        const QByteArray square = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="12"><rect width="24" height="12"/></svg>)";
        // An empty module leaves the environment variable unset, so the usual module is looked
        // for.
        QTest::newRow("a drawing") << QByteArray() << square << QSizeF(24, 12);
        QTest::newRow("not SVG") << QByteArray() << QByteArray("<html>") << QSizeF();
        QTest::newRow("no module") << QByteArray("/nonexistent/libquillmere_svg.so") << square << QSizeF();
    }

    void drawingsNeedTheSvgModule()
    {
        QFETCH(QByteArray, module);
        QFETCH(QByteArray, svg);
        QFETCH(QSizeF, size);
        if (!module.isEmpty()) {
            qputenv("QUILLMERE_SVG_MODULE", module);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"the SVG module could not be opened"_s));
        }
        // Also runs on the early return and when a check fails, so the path that cannot be opened
        // does not reach later rows or tests.
        auto restore = qScopeGuard([] { qunsetenv("QUILLMERE_SVG_MODULE"); });
        const std::unique_ptr<SvgModule::Drawing> drawing = SvgDrawing::open(svg);
        // A default QSizeF is invalid, which is how a row says that open() must return null.
        QCOMPARE(bool(drawing), size.isValid());
        if (!drawing)
            return;
        QCOMPARE(drawing->defaultSize(), size);
        QImage image(24, 12, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawing->render(&painter, QRectF(0, 0, 24, 12));
        // Ends the painting before the image's pixels are read.
        painter.end();
        // The rectangle fills the whole drawing and the drawing the whole image, so all 288 pixels
        // must be opaque.
        QCOMPARE(opaquePixels(image), 24 * 12);
    }
};

QM_TEST(IconsTest)
#include "icons.moc"
