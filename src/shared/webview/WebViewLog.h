#pragma once

#include <QLoggingCategory>

// The web views' log, shared with the snippets: "quillmere.web".
Q_DECLARE_LOGGING_CATEGORY(lcWebView)
