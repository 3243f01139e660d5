#pragma once

#include <QLoggingCategory>

// The trace of the store and its operations: failures they swallow because nobody waits
// for them (a detached task, a link, a step that the user is not told about).
Q_DECLARE_LOGGING_CATEGORY(lcStore)
