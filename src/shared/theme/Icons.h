#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QPainter;

// Symbol names in code carry the _sf literal suffix (or are a literal first argument of
// an Icons call), so that the test that checks every used name has an icon finds them.
inline QString operator""_sf(const char* text, std::size_t length)
{
    return QString::fromLatin1(text, qsizetype(length));
}

// The application's symbols: each design symbol name maps (resources/icons.map) to an
// icon of the bundled Tabler set, tinted when drawn. The weight of a symbol is rendered
// as the width of the icon's strokes.
class Icons {
public:
    enum class Weight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

    static bool has(const QString& name);
    static QStringList names();
    // The icon's file among the resources, or empty for an unknown name.
    static QString resourcePath(const QString& name);

    // A square pixmap of `size` logical pixels, tinted with `color` (its alpha too),
    // cached by name, size, weight and colour. An unknown name gives a transparent one.
    static QPixmap pixmap(const QString& name, const QColor& color, qreal size,
                          Weight weight = Weight::regular, qreal devicePixelRatio = 0);
    // For buttons and menus: renders at whatever size the icon is asked for.
    static QIcon icon(const QString& name, const QColor& color, Weight weight = Weight::regular);
    // Draws the symbol into a square box, centred in `rect`.
    static void paint(QPainter* painter, const QRectF& rect, const QString& name,
                      const QColor& color, Weight weight = Weight::regular);

    // The side of the box that makes a symbol match text of `pixels` (Tabler draws
    // inside a 2-unit margin of its 24-unit grid).
    static qreal boxForTextSize(qreal pixels) { return pixels * 1.2; }

    static qreal strokeWidth(Weight weight);
};
