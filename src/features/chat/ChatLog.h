#pragma once

#include <QLoggingCategory>

// Failures the chat goes on without (an attachment that could not be copied, a command
// file that could not be read).
Q_DECLARE_LOGGING_CATEGORY(lcChat)
