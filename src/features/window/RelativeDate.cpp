/*
 * Turns the gap between two moments into a short phrase. named converts both to local time and
 * hands the earlier one first to between, which splits the gap into calendar years and months and
 * then into fixed units; the largest unit above zero picks the words. named(double) measures from
 * now(), which reads one replaceable clock shared by the whole process.
 */
#include "features/window/RelativeDate.h"

#include "shared/models/TimeStamp.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

struct Units {
    qint64 years = 0;
    qint64 months = 0;
    qint64 weeks = 0;
    qint64 days = 0;
    qint64 hours = 0;
    qint64 minutes = 0;
    qint64 seconds = 0;
};

// Calendar difference from `from` to `to` (from <= to): whole years, then months, then
// the rest in fixed units.
Units between(const QDateTime& from, const QDateTime& to)
{
    // Each step is a local-time conversion: counting starts a unit short of the calendar's
    // difference, so that an old date costs two steps, not one per year or month.
    Units u;
    // From 31 December 2022 to 1 January 2024 this starts at 1, and the loop adds nothing because
    // two years would end after `to`. Within one year the difference is -1, raised to 0.
    u.years = std::max(0, to.date().year() - from.date().year() - 1);
    while (from.addYears(int(u.years + 1)) <= to)
        ++u.years;
    const QDateTime afterYears = from.addYears(int(u.years));
    const QDate a = afterYears.date(), b = to.date();
    u.months = std::max(0, (b.year() - a.year()) * 12 + b.month() - a.month() - 1);
    while (afterYears.addMonths(int(u.months + 1)) <= to)
        ++u.months;
    const QDateTime anchor = afterYears.addMonths(int(u.months));
    // From here a day is 86400 seconds: 13 days and 5 hours left over become 1 week, 6 days and 5
    // hours.
    qint64 rest = anchor.secsTo(to);
    const qint64 days = rest / 86400;
    rest %= 86400;
    u.weeks = days / 7;
    u.days = days % 7;
    u.hours = rest / 3600;
    u.minutes = rest % 3600 / 60;
    u.seconds = rest % 60;
    return u;
}

QString phrase(qint64 n, const QString& unit, bool future)
{
    const QString amount = QString::number(n) + u' ' + unit;
    return future ? u"in "_s + amount : amount + u" ago"_s;
}

} // namespace

namespace RelativeDate {

QString named(const QDateTime& date, const QDateTime& now)
{
    const QDateTime a = date.toLocalTime();
    const QDateTime b = now.toLocalTime();
    const bool future = a > b;
    const Units u = future ? between(b, a) : between(a, b);

    if (u.years > 0)
        return u.years == 1 ? (future ? u"next year"_s : u"last year"_s) : phrase(u.years, u"yr."_s, future);
    if (u.months > 0)
        return u.months == 1 ? (future ? u"next month"_s : u"last month"_s) : phrase(u.months, u"mo."_s, future);
    if (u.weeks > 0)
        return u.weeks == 1 ? (future ? u"next week"_s : u"last week"_s) : phrase(u.weeks, u"wk."_s, future);
    if (u.days > 0)
        return u.days == 1 ? (future ? u"tomorrow"_s : u"yesterday"_s) : phrase(u.days, u"days"_s, future);
    if (u.hours > 0)
        return phrase(u.hours, u"hr."_s, future);
    if (u.minutes > 0)
        return phrase(u.minutes, u"min."_s, future);
    if (u.seconds > 0)
        return phrase(u.seconds, u"sec."_s, future);
    // Reached when the gap is less than a whole second, in either direction.
    return u"now"_s;
}

QString named(double stamp)
{
    return named(TimeStamp::toDateTime(stamp), now());
}

namespace {
Clock& installed()
{
    // Made on first use and empty until setClock fills it; now() then falls back to the system's
    // time.
    static Clock clock;
    return clock;
}
} // namespace

void setClock(Clock clock)
{
    installed() = std::move(clock);
}

QDateTime now()
{
    return installed() ? installed()() : QDateTime::currentDateTime();
}

} // namespace RelativeDate
