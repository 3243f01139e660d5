/*
 * Defines the logging category that agent code writes warnings under.
 */
#include "core/agents/AgentsLog.h"

Q_LOGGING_CATEGORY(lcAgents, "quillmere.agents")
