#pragma once

#include <QLoggingCategory>

// The web snippets' log: "quillmere.web.snippets".
Q_DECLARE_LOGGING_CATEGORY(lcWeb)
