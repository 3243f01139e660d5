#pragma once

#include <QLoggingCategory>
#include <QString>

#include <exception>

// How a background task turns what it caught into what the user sees. The design's errors
// (GitError, CloudError) carry the sentence to show; anything else is a fault of ours: it is
// logged in the task's category, and the user sees the task's fallback instead of a
// programmer's text.
namespace Failure {

// The sentence for a failure that the task shows.
QString sentence(std::exception_ptr failure, const QLoggingCategory& category, const QString& fallback);

// For a task that shows nothing (the operation it awaited reports for itself, or nobody waits):
// the failure leaves a trace, "<doing>: <what went wrong>".
void log(std::exception_ptr failure, const QLoggingCategory& category, const QString& doing);

} // namespace Failure
