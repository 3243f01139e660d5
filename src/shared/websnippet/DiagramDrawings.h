#pragma once

#include <QString>

// The diagrams drawn in this run, by the text of the page that drew them (the source, the
// theme and the colour are all in it), so that a diagram shown again is not laid out again.
// The least recently used go first once they pass a few megabytes.
namespace DiagramDrawings {

void keep(const QString& page, const QString& markup);

// The markup drawn for this page text, or an empty text.
QString find(const QString& page);

} // namespace DiagramDrawings
