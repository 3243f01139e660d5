#pragma once

#include <QDateTime>

// Points in time as stored in the records: seconds, with fraction, since
// 2001-01-01 00:00:00 UTC, kept as the exact double so that a record read back
// compares equal to the one written.
namespace TimeStamp {

// Seconds between 1970-01-01 and 2001-01-01, both UTC.
inline constexpr double referenceOffset = 978307200.0;

inline double fromDateTime(const QDateTime& time)
{
    return double(time.toMSecsSinceEpoch()) / 1000.0 - referenceOffset;
}

inline QDateTime toDateTime(double stamp)
{
    return QDateTime::fromMSecsSinceEpoch(qRound64((stamp + referenceOffset) * 1000.0), Qt::UTC);
}

inline double now()
{
    return fromDateTime(QDateTime::currentDateTimeUtc());
}

} // namespace TimeStamp
