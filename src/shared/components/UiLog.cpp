/*
 * Defines the logging category that the header declares for the views.
 */
#include "shared/components/UiLog.h"

Q_LOGGING_CATEGORY(lcUi, "quillmere.ui")
