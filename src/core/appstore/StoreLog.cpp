/*
 * Defines the store's log category once, for every includer of its header.
 */
#include "core/appstore/StoreLog.h"

Q_LOGGING_CATEGORY(lcStore, "quillmere.store")
