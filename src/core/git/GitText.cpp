/*
 * Cuts git's output into lists, by line or by NUL.
 */
#include "core/git/GitText.h"

#include "shared/text/Text.h"

namespace GitText {

QStringList outputLines(const QString& text)
{
    return Text::trimWhitespace(text).split(u'\n', Qt::SkipEmptyParts);
}

QStringList nulFields(const QString& text)
{
    QStringList fields = text.split(QChar(u'\0'));
    // Empty text splits into one empty piece, so it gives no fields.
    if (!fields.isEmpty() && fields.constLast().isEmpty())
        fields.removeLast();
    return fields;
}

} // namespace GitText
