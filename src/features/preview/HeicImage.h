#pragma once

#include <QImage>
#include <QString>

class QIODevice;

// HEIC photos, which neither the web engine nor Qt's image readers decode here, through
// libheif. Blocking: run it off the GUI thread.
namespace HeicImage {

// Pictures past either cap are refused, before any decoding, rather than decoded into
// memory. The area covers a 48-megapixel camera.
constexpr int maxSide = 16384;
constexpr qint64 maxPixels = 50'000'000;

// The primary image of the file open in `file`, read from it alone (never from the file's
// name again, which may lead elsewhere by now); a null image when it cannot be read or
// decoded.
QImage decode(QIODevice& file);
// The same for the plain file at `path`.
QImage decode(const QString& path);

} // namespace HeicImage
