/*
 * Sorts a captured exception by rethrowing it into typed handlers. `sentence` returns text to show
 * and logs only what is not a ShownError, while `log` writes a warning in every case. Both need a
 * non-null pointer.
 */
#include "core/failure/Failure.h"

#include "core/failure/ShownError.h"

namespace Failure {

QString sentence(std::exception_ptr failure, const QLoggingCategory& category, const QString& fallback)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ShownError& error) {
        // This handler must precede the one for std::exception, ShownError's base, which would
        // otherwise catch it and return the fallback.
        return error.message();
    } catch (const std::exception& error) {
        qCWarning(category) << "unexpected failure, shown as" << fallback << "-" << error.what();
    } catch (...) {
        qCWarning(category) << "unexpected failure, shown as" << fallback;
    }
    return fallback;
}

void log(std::exception_ptr failure, const QLoggingCategory& category, const QString& doing)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        // A ShownError gives its message as what() too.
        qCWarning(category).noquote() << doing + u':' << QString::fromUtf8(error.what());
    } catch (...) {
        qCWarning(category).noquote() << doing;
    }
}

} // namespace Failure
