#pragma once

#include "core/failure/ShownError.h"

// The failure of a git or gh command (or of a step of one of their operations). Its
// message is what the user sees, unchanged.
class GitError : public ShownError {
public:
    using ShownError::ShownError;
};
