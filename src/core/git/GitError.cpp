/*
 * Keeps an error's text together with its UTF-8 bytes.
 */
#include "core/git/GitError.h"

// m_utf8 converts m_message, not the moved-from parameter, so m_message must be declared first.
GitError::GitError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}
