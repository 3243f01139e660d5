#include "shared/cloud/CloudError.h"

CloudError::CloudError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}
