/*
 * Defines the category that Qt's logging rules address as "quillmere.cloud".
 */
#include "shared/cloud/CloudLog.h"

Q_LOGGING_CATEGORY(lcCloud, "quillmere.cloud")
