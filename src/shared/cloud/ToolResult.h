#pragma once

#include <QJsonObject>
#include <QString>

// The result of one tool call: the texts of its content joined by line feeds, and its
// structured content (empty when the service sent none or something else than an object).
struct ToolResult {
    QString text;
    QJsonObject structured;

    bool operator==(const ToolResult&) const = default;
};
