/*
 * Provides the single definition of the logging category its header declares.
 */
#include "features/chat/ChatLog.h"

Q_LOGGING_CATEGORY(lcChat, "quillmere.ui")
