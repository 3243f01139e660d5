#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <variant>

// What the application asks of a LaTeX math typesetter: one formula at a font size, in a
// colour and a style, left-aligned, becomes either an image on a transparent background
// exactly as large as the formula (its width, and its height above plus below the
// baseline, no margins; the image's device pixel ratio gives its logical size) or an
// error when the source cannot be parsed or typeset. Called on the GUI thread.
class MathTypesetter {
public:
    enum class Style { display, text };

    struct Error {
        QString message;
    };
    using Result = std::variant<QImage, Error>;

    virtual ~MathTypesetter() = default;

    virtual Result typeset(const QString& latex, qreal fontSize, const QColor& color, Style style) = 0;
};
