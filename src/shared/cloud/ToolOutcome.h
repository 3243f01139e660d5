#pragma once

#include "shared/cloud/CloudTools.h"
#include "shared/cloud/ToolResult.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class MCPClient;

// One tool call that never throws: the result, or the sentence to show instead.
// Every sheet and pane action awaits one and then checks that its view is still there.
struct ToolOutcome {
    std::optional<ToolResult> result;
    QString error;

    bool ok() const { return result.has_value(); }
    QString text() const { return result ? result->text : QString(); }
    QJsonObject structured() const { return result ? result->structured : QJsonObject(); }

    static QCoro::Task<ToolOutcome> of(MCPClient* client, ToolCall call);
};
