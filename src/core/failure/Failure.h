#pragma once

#include <QCoroTask>
#include <QLoggingCategory>
#include <QString>

#include <exception>
#include <utility>

// How a background task turns what it caught into what the user sees. A ShownError carries
// the sentence to show; anything else is a fault of ours: it is logged in the task's
// category, and the user sees the task's fallback instead of a programmer's text.
namespace Failure {

// The sentence for a failure that the task shows.
QString sentence(std::exception_ptr failure, const QLoggingCategory& category, const QString& fallback);

// For a task that shows nothing (the operation it awaited reports for itself, or nobody waits):
// the failure leaves a trace, "<doing>: <what went wrong>".
void log(std::exception_ptr failure, const QLoggingCategory& category, const QString& doing);

namespace Detail {

template <typename T>
QCoro::Task<> logged(QCoro::Task<T> task, const QLoggingCategory* category, QString doing)
{
    try {
        co_await std::move(task);
    } catch (...) {
        log(std::current_exception(), *category, doing);
    }
}

} // namespace Detail

// Lets a started operation run on with nobody awaiting it, its result dropped: an
// exception leaving an unawaited task would be lost silently, so what it throws is logged
// as `log` does. The category lives as long as the program, as every logging category does.
template <typename T>
void detach(QCoro::Task<T> task, const QLoggingCategory& category, QString doing)
{
    Detail::logged(std::move(task), &category, std::move(doing));
}

} // namespace Failure
