/*
 * Stores the UTF-8 bytes so that what()'s pointer outlives the call.
 */
#include "core/failure/ShownError.h"

ShownError::ShownError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}
