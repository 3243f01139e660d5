/*
 * Defines the logging category that the header declares for its users.
 */
#include "shared/websnippet/WebLog.h"

Q_LOGGING_CATEGORY(lcWeb, "quillmere.web.snippets")
