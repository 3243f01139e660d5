#pragma once

#include <QLoggingCategory>

// The web views' log: "quillmere.web.views" ("quillmere.web.*" takes the snippets' and the engine's too).
Q_DECLARE_LOGGING_CATEGORY(lcWebView)
