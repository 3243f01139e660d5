/*
 * Reads typed text as a whole number, checking its form first and its range second.
 */
#include "features/cloud/sheets/SheetInput.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace SheetInput {

std::optional<qint64> wholeNumber(const QString& text)
{
    static const QRegularExpression pattern(u"\\A[+-]?[0-9]+\\z"_s);
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    // 9223372036854775808 passes the pattern but exceeds qint64, so ok turns false.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace SheetInput
