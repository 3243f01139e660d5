#pragma once

#include <QString>

// Tooltips guess whether their text is markup; text that names outside things (branches,
// agent details) is escaped and marked as rich text, so it always shows as written.
inline QString plainToolTip(const QString& text)
{
    using namespace Qt::StringLiterals;
    return u"<qt>"_s + text.toHtmlEscaped() + u"</qt>"_s;
}
