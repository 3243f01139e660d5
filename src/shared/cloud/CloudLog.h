#pragma once

#include <QLoggingCategory>

// The cloud client's failures that are handled without reaching the user. Never a token,
// a code or a verifier.
Q_DECLARE_LOGGING_CATEGORY(lcCloud)
