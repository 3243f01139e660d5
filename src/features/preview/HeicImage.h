#pragma once

#include <QImage>
#include <QString>

// HEIC photos, which neither the web engine nor Qt's image readers decode here, through
// libheif. Blocking: run it off the GUI thread.
namespace HeicImage {

// The primary image; a null image when the file cannot be read or decoded.
QImage decode(const QString& path);

} // namespace HeicImage
