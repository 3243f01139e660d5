#pragma once

#include "core/failure/ShownError.h"

#include <QString>

// The failure of a cloud operation. Its message is the sentence the user sees, unchanged:
// one of the client's own, the service's text, or the network's description of a failed
// connection.
class CloudError : public ShownError {
public:
    using ShownError::ShownError;

    // What a cloud operation shows for a failure that is no CloudError: a fault of ours.
    static QString fallback();
};
