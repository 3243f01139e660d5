#pragma once

#include <QImage>
#include <QString>

// Drawings that cost more to make than to read (tinted icons, blurred shadows), kept
// between starts in the cache folder, so that a start reads what the last one drew instead
// of drawing it again. A key names everything that changes a drawing (its source, size,
// scale and colours), so a new appearance, accent or scale simply looks up other keys; the
// file belongs to one build of the application, so a new build starts with none. The file
// is read whole at the first look-up; what was drawn since is written a few seconds later,
// by a pool thread, and at quit, in one go. A file that cannot be read is taken as empty.
// Main thread only.
namespace RenderCache {

// A null image when the key is not kept.
QImage find(const QString& key);
// Kept as ARGB32 premultiplied, with its device pixel ratio.
void insert(const QString& key, const QImage& image);

// The current build's file.
QString file();
// Writes what is not written yet now instead of later.
void flush();
// Forgets what was read, so that the next look-up reads the file again (tests: a new start).
void reset();

} // namespace RenderCache
