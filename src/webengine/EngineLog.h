#pragma once

#include <QLoggingCategory>

// The engine module's log: "quillmere.web.engine".
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
