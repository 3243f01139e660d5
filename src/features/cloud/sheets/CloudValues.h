#pragma once

#include <QDateTime>
#include <QString>

// The service's values as the rest of the window words them: its time stamps relative to
// now, its states and names of environments as words, counts with the noun's number. A
// value that does not read as expected is shown as it came, never dropped.
namespace CloudValues {

// "1 file", "3 files".
QString count(qint64 n, const QString& one, const QString& many);

// An ISO 8601 time stamp ("2026-03-02T14:05:00Z", with or without a zone or fraction) as
// RelativeDate says it at `now`; any other text as it came.
QString when(const QString& stamp, const QDateTime& now);
// The same stamp in full local time, for a tooltip; empty when it does not parse.
QString exactly(const QString& stamp);

// A state the service names like a constant ("READY", "in_progress", "build-failed") as
// words ("Ready", "In progress", "Build failed"); anything else as it came.
QString words(const QString& value);

} // namespace CloudValues
