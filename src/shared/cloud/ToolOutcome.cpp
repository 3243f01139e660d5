#include "shared/cloud/ToolOutcome.h"
#include "shared/cloud/ToolOutcome.h"

#include "core/failure/Failure.h"
#include "shared/cloud/CloudError.h"
#include "shared/cloud/CloudLog.h"
#include "shared/cloud/MCPClient.h"

#include <exception>

QCoro::Task<ToolOutcome> ToolOutcome::of(MCPClient* client, ToolCall call)
{
    ToolOutcome outcome;
    try {
        outcome.result = co_await client->call(call.tool, call.arguments);
    } catch (...) {
        // The client fails with a CloudError; anything else is a fault of ours, and logged.
        outcome.error = Failure::sentence(std::current_exception(), lcCloud(), CloudError::fallback());
    }
    co_return outcome;
}
