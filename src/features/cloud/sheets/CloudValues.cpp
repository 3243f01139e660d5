/*
 * Turns raw values from the service into text for the window: counts, time stamps and state names.
 * The functions keep no state, and when() and exactly() share one parser but differ in what they
 * return for text it cannot read.
 */
#include "features/cloud/sheets/CloudValues.h"

#include "features/window/RelativeDate.h"

#include <QLocale>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace CloudValues {

namespace {

// Gives an invalid date when neither format fits; callers have to test isValid().
QDateTime parsed(const QString& stamp)
{
    QDateTime date = QDateTime::fromString(stamp.trimmed(), Qt::ISODateWithMs);
    if (!date.isValid())
        date = QDateTime::fromString(stamp.trimmed(), Qt::ISODate);
    return date;
}

} // namespace

QString count(qint64 n, const QString& one, const QString& many)
{
    return QString::number(n) + u' ' + (n == 1 ? one : many);
}

QString when(const QString& stamp, const QDateTime& now)
{
    const QDateTime date = parsed(stamp);
    if (!date.isValid())
        return stamp;
    return RelativeDate::named(date.toLocalTime(), now.toLocalTime());
}

QString exactly(const QString& stamp)
{
    const QDateTime date = parsed(stamp);
    if (!date.isValid())
        return {};
    return QLocale().toString(date.toLocalTime(), QLocale::LongFormat);
}

QString words(const QString& value)
{
    // Requires a leading letter, so an empty string is returned above and out[0] below always
    // exists. "BUILD_FAILED" becomes "build_failed", then "build failed", then "Build failed";
    // "v1.2" has a dot and stays as it is.
    static const QRegularExpression identifier(u"^[A-Za-z][A-Za-z0-9]*([_-][A-Za-z0-9]+)*$"_s);
    if (!identifier.match(value).hasMatch())
        return value;
    // Shouting is the service's spelling of a constant; other case is kept.
    QString out = value == value.toUpper() ? value.toLower() : value;
    out.replace(u'_', u' ').replace(u'-', u' ');
    out[0] = out[0].toUpper();
    return out;
}

} // namespace CloudValues
