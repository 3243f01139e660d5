#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// How long ago something happened, the way a list of recent things says it: named where a
// word exists ("yesterday", "last week") and with abbreviated units otherwise ("3 hr. ago").
// The largest calendar unit that differs wins, so 25 hours is "yesterday" and 13 days
// "last week". Formatted once, when asked: whoever shows it says it again as it ages.
namespace RelativeDate {

// `date` relative to `now`, both in local calendar time. A date after `now` reads forward
// ("in 3 min.", "tomorrow").
QString named(const QDateTime& date, const QDateTime& now);
// A stored time stamp (seconds since 2001-01-01 UTC) relative to now().
QString named(double stamp);

// The clock named(double) reads: the system's, or the one a test put in (empty restores it).
using Clock = std::function<QDateTime()>;
void setClock(Clock clock);
QDateTime now();

} // namespace RelativeDate
