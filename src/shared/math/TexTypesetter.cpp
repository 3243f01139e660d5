/*
 * Turns LaTeX source into an image in stages that can each end in an error: parse into a list, lay
 * out as a box in font units, then scale and draw. layout() covers the first two and knows no font
 * size; typeset() calls it, brings in size, colour and screen density, and checks the limits
 * before drawing.
 */
#include "shared/math/TexTypesetter.h"

#include "shared/math/MathFont.h"
#include "shared/math/MathLayout.h"
#include "shared/math/MathParser.h"

#include <QGuiApplication>
#include <QScreen>

using namespace Qt::StringLiterals;

std::variant<MathBox, MathTypesetter::Error> TexTypesetter::layout(const QString& latex, Style style)
{
    QString reason;
    const MathFont* font = MathFont::instance(&reason);
    if (!font)
        return Error{reason};
    auto parsed = MathParser::parse(latex);
    if (const auto* error = std::get_if<MathParser::Error>(&parsed))
        return Error{error->message};
    MathLayout layout(*font);
    auto laid = layout.layout(std::get<MathList>(parsed), style == Style::display);
    if (const auto* error = std::get_if<QString>(&laid))
        return Error{*error};
    MathBox box = std::get<MathBox>(std::move(laid));
    if (box.width <= 0 || box.height + box.depth <= 0)
        return Error{u"The formula draws nothing."_s};
    return box;
}

qreal TexTypesetter::unitScale(qreal fontSize)
{
    const MathFont* font = MathFont::instance();
    // At 1000 units per em and size 12, one unit is 0.012 logical pixels.
    return font ? fontSize / font->unitsPerEm() : 0;
}

qreal TexTypesetter::devicePixelRatio()
{
    // A process with only a QCoreApplication has no screens to ask, so it draws at ratio 1.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        ? QGuiApplication::primaryScreen()
        : nullptr;
    return screen ? screen->devicePixelRatio() : 1.0;
}

MathTypesetter::Result TexTypesetter::typeset(const QString& latex, qreal fontSize, const QColor& color, Style style)
{
    auto laid = layout(latex, style);
    if (const auto* error = std::get_if<Error>(&laid))
        return *error;
    // One point of the design is one logical pixel, as for the interface's fonts.
    const MathBox& box = std::get<MathBox>(laid);
    const qreal ratio = devicePixelRatio();
    const qreal pixels = unitScale(fontSize) * ratio;
    const qreal width = box.width * pixels;
    const qreal height = (box.height + box.depth) * pixels;
    // At ratio 2 a formula of 3000 by 1000 logical pixels covers 6000 by 2000 device pixels: both
    // sides fit, but the area of 12,000,000 exceeds 4,194,304.
    if (width > maxSide || height > maxSide || width * height > qreal(maxPixels))
        return Error{u"The formula is too large to draw."_s};
    return box.render(*MathFont::instance(), color, unitScale(fontSize), devicePixelRatio());
}
