/*
 * Defines the category under which the module loader logs its outcome.
 */
#include "shared/webview/WebViewLog.h"

Q_LOGGING_CATEGORY(lcWebView, "quillmere.web.views")
