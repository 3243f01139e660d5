/*
 * Defines the logging category that the engine module's sources share.
 */
#include "webengine/EngineLog.h"

Q_LOGGING_CATEGORY(lcEngine, "quillmere.web.engine")
