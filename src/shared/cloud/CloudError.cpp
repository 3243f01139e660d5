#include "shared/cloud/CloudError.h"

#include "shared/cloud/CloudLog.h"

using namespace Qt::StringLiterals;

CloudError::CloudError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

QString CloudError::sentenceOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CloudError& error) {
        return error.message();
    } catch (const std::exception& error) {
        qCWarning(lcCloud) << "An unexpected failure of a cloud operation:" << error.what();
    } catch (...) {
        qCWarning(lcCloud) << "An unexpected failure of a cloud operation";
    }
    return u"Something went wrong. Try again."_s;
}
