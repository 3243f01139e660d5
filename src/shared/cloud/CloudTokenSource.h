#pragma once

#include <QCoroTask>
#include <QString>

// Where the MCP client gets the bearer token of each request, and how it says that the
// service refused one (so that the next request refreshes it first).
class CloudTokenSource {
public:
    virtual ~CloudTokenSource() = default;

    // Throws CloudError when there is no usable token.
    virtual QCoro::Task<QString> accessToken() = 0;

    // The service answered 401 to this token.
    virtual void tokenRejected(const QString& token) = 0;
};
