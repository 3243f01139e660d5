#pragma once

#include "shared/theme/SvgModule.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Drawings made from SVG files, through the SVG module opened at the first one. Without the
// module nothing is drawn, and the reason is logged once. GUI thread.
namespace SvgDrawing {

// The drawing `svg` describes, or null when it describes none or the module is missing.
std::unique_ptr<SvgModule::Drawing> open(const QByteArray& svg);

// Where the module lies, or an empty text when it was not found.
QString modulePath();

} // namespace SvgDrawing
