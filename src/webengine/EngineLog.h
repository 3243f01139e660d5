#pragma once

#include <QLoggingCategory>

// The engine module's log: the same "quillmere.web" as the views it serves.
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
