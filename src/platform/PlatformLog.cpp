/*
 * Defines the logging category under which RuntimeFolder and SingleInstance report their warnings.
 */
#include "platform/PlatformLog.h"

Q_LOGGING_CATEGORY(lcPlatform, "quillmere.platform")
