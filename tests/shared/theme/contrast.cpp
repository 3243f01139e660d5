#include "TestRegistry.h"

#include "shared/theme/Appearance.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/theme/Chip.h"
#include "shared/theme/ControlColors.h"
#include "shared/theme/ControlPainter.h"
#include "shared/theme/Theme.h"

#include <QPainter>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Ground = std::function<QColor(ColorScheme)>;

Ground plain(ThemeColor colour)
{
    return [colour](ColorScheme s) { return colour.resolve(s); };
}

// A selected sidebar row: the accent's wash over the sidebar.
QColor selectedRow(ColorScheme s)
{
    return ControlColors::over(Theme::accent.opacity(0.18).resolve(s), Theme::sidebar.resolve(s));
}

QString describe(const QColor& text, const QColor& ground, double ratio)
{
    return u"%1 on %2: %3"_s.arg(text.name(), ground.name()).arg(ratio, 0, 'f', 2);
}

const char* schemeName(ColorScheme s) { return s == ColorScheme::dark ? "dark" : "light"; }

} // namespace

class ContrastTest : public QObject {
    Q_OBJECT

private slots:
    void cleanupTestCase() { AppearanceMode(AppearanceMode::dark).apply(); }

    // Secondary, warning and line-count text where it sits, in both appearances.
    void textReadsWhereItSits_data()
    {
        QTest::addColumn<ThemeColor>("text");
        QTest::addColumn<Ground>("ground");
        const struct {
            const char* name;
            ThemeColor text;
            Ground ground;
        } rows[] = {
            {"subtle on canvas", Theme::subtle, plain(Theme::canvas)},
            {"subtle on sidebar", Theme::subtle, plain(Theme::sidebar)},
            {"subtle on surface", Theme::subtle, plain(Theme::surface)},
            {"subtle on raised", Theme::subtle, plain(Theme::raised)},
            {"time on the selected row", Theme::subtle, selectedRow},
            {"warning on canvas", Theme::warning, plain(Theme::canvas)},
            {"warning on sidebar", Theme::warning, plain(Theme::sidebar)},
            {"warning on surface", Theme::warning, plain(Theme::surface)},
            {"warning on raised", Theme::warning, plain(Theme::raised)},
            // Line counts: a sidebar row's, a changed file's, a card's and a diff's.
            {"added on the selected row", Theme::added, selectedRow},
            {"removed on the selected row", Theme::removed, selectedRow},
            {"added on sidebar", Theme::added, plain(Theme::sidebar)},
            {"removed on sidebar", Theme::removed, plain(Theme::sidebar)},
            {"added on canvas", Theme::added, plain(Theme::canvas)},
            {"removed on canvas", Theme::removed, plain(Theme::canvas)},
            {"added on surface", Theme::added, plain(Theme::surface)},
            {"removed on surface", Theme::removed, plain(Theme::surface)},
            {"added on raised", Theme::added, plain(Theme::raised)},
            {"removed on raised", Theme::removed, plain(Theme::raised)},
            {"added on code", Theme::added, plain(Theme::codeBackground)},
            {"removed on code", Theme::removed, plain(Theme::codeBackground)},
        };
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
            for (const auto& row : rows)
                QTest::addRow("%s, %s", row.name, schemeName(scheme))
                    << row.text << Ground([scheme, g = row.ground](ColorScheme) { return g(scheme); });
    }
    void textReadsWhereItSits()
    {
        QFETCH(ThemeColor, text);
        QFETCH(Ground, ground);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const ColorScheme scheme = tag.endsWith(u"dark"_s) ? ColorScheme::dark : ColorScheme::light;
        const QColor fg = text.resolve(scheme);
        const QColor bg = ground(scheme);
        const double ratio = ControlColors::contrast(fg, bg);
        QVERIFY2(ratio >= 4.5, qPrintable(describe(fg, bg, ratio)));
    }

    // A chip's text on its own wash, measured on the painted chip over the faintest ground
    // it can sit on, for the theme's tints and for accents a desktop may give.
    void chipTextReads_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<ThemeColor>("tint");
        const struct {
            const char* name;
            ThemeColor tint;
        } rows[] = {
            {"subtle", Theme::subtle},
            {"warning", Theme::warning},
            {"added", Theme::added},
            {"removed", Theme::removed},
            {"accent", Theme::accent},
            // What a desktop may give as its accent, light or dark.
            {"light blue", ThemeColor(QColor(0x5A, 0xC8, 0xFA))},
            {"dark blue", ThemeColor(QColor(0x1E, 0x2A, 0x78))},
        };
        for (bool dark : {false, true})
            for (const auto& row : rows)
                QTest::addRow("%s, %s", row.name, dark ? "dark" : "light") << dark << row.tint;
    }
    void chipTextReads()
    {
        QFETCH(bool, dark);
        QFETCH(ThemeColor, tint);
        AppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light).apply();
        const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;

        // Painted over the faintest ground, as it would sit in the sidebar or on a sheet.
        QWidget ground;
        ground.setAutoFillBackground(true);
        QPalette palette = ground.palette();
        palette.setColor(QPalette::Window, ControlColors::faintestGround(scheme));
        ground.setPalette(palette);
        auto* chip = new Chip(u"Full access"_s, std::nullopt, tint, false, &ground);
        chip->resize(chip->sizeHint());
        ground.resize(chip->size() + QSize(8, 8));
        chip->move(4, 4);
        const QImage shot = ground.grab().toImage();
        // Inside the capsule, left of the text: the wash alone.
        const QColor fill = shot.pixelColor(4 + 5, 4 + chip->height() / 2);
        const QColor text = chip->textColor();
        const double ratio = ControlColors::contrast(text, fill);
        QVERIFY2(ratio >= 4.5, qPrintable(describe(text, fill, ratio)));
        // Kept in its hue: only its lightness moves.
        const QColor tinted = tint.resolve(scheme);
        if (tinted.hslSaturationF() > 0.2)
            QVERIFY2(qAbs(text.hslHueF() - tinted.hslHueF()) < 0.03, qPrintable(text.name() + u" from "_s + tinted.name()));
    }

    // A text field's edge shows where it is: 3:1 against its fill and the ground around it.
    void fieldEdgeShows_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void fieldEdgeShows()
    {
        QFETCH(bool, dark);
        const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
        QImage image(60, 30, QImage::Format_RGB32);
        image.fill(ControlColors::faintestGround(scheme));
        {
            QPainter p(&image);
            ControlPainter::field(&p, QRectF(5, 5, 50, 20), scheme, false, true);
        }
        // The straight middle of the left edge, where the 1 px line lands on a whole pixel.
        const QColor edge = image.pixelColor(5, 15);
        const QColor fill = image.pixelColor(30, 15);
        const QColor around = image.pixelColor(1, 15);
        QVERIFY2(ControlColors::contrast(edge, fill) >= 3, qPrintable(describe(edge, fill, ControlColors::contrast(edge, fill))));
        QVERIFY2(ControlColors::contrast(edge, around) >= 3,
                 qPrintable(describe(edge, around, ControlColors::contrast(edge, around))));
    }
};

QM_TEST(ContrastTest)
#include "contrast.moc"
