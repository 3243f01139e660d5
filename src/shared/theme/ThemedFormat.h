#pragma once

#include "shared/theme/ThemeColor.h"

class QTextCharFormat;
class QTextDocument;
class QWidget;

// Theme colours on the character formats of a text document. A colour is resolved for the
// widget the text is drawn in, and the theme colour itself stays on the format (in user
// properties from QTextFormat::UserProperty + 0x100 on), so that the document can be
// coloured again when the appearance changes.
namespace ThemedFormat {

void setForeground(QTextCharFormat& format, const ThemeColor& color, const QWidget* drawnIn);
void setBackground(QTextCharFormat& format, const ThemeColor& color, const QWidget* drawnIn);

// Resolves every theme colour of the document again for `drawnIn`; true when one changed.
bool refresh(QTextDocument* document, const QWidget* drawnIn);

} // namespace ThemedFormat
