/*
 * Runs one tool call and turns its result or its exception into a plain value, so awaiting code
 * tests the outcome instead of catching.
 */
#include "features/cloud/ToolOutcome.h"

#include "shared/cloud/CloudError.h"
#include "shared/cloud/MCPClient.h"
#include "shared/components/UiLog.h"

#include <exception>

using namespace Qt::StringLiterals;

// The call is taken by value so that the coroutine frame owns its name and arguments while
// suspended. The client is dereferenced unchecked and must not be null.
QCoro::Task<ToolOutcome> ToolOutcome::of(MCPClient* client, ToolCall call)
{
    ToolOutcome outcome;
    try {
        outcome.result = co_await client->call(call.tool, call.arguments);
    } catch (const CloudError& error) {
        outcome.error = error.message();
    } catch (const std::exception& error) {
        // The client turns every failure into a CloudError; anything else is a fault of ours.
        qCWarning(lcUi) << "tool call" << call.tool << "failed:" << error.what();
        outcome.error = QString::fromUtf8(error.what());
    } catch (...) {
        qCWarning(lcUi) << "tool call" << call.tool << "failed";
        outcome.error = u"Quillmere returned an error."_s;
    }
    co_return outcome;
}
