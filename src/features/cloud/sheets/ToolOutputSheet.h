#pragma once

#include "features/cloud/sheets/ProjectSheet.h"
#include "shared/cloud/CloudTools.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

class MarkdownCard;
class QWidget;

// Calls one tool when it is made and shows the tool's text as Markdown, or the failure's
// sentence; "Nothing to show." for an empty text. A reply that arrives after the sheet
// closed is dropped.
class ToolOutputSheet : public ProjectSheet {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;

    ToolOutputSheet(MCPClient& client, const QString& title, ToolCall call, QWidget* parent = nullptr);

    // None while the call runs.
    std::optional<QString> output() const { return m_output; }
    MarkdownCard* outputCard() const { return m_card; }
    QWidget* waitingRow() const { return m_waiting; }

signals:
    void outputChanged();

private:
    static QCoro::Task<> fetch(QPointer<ToolOutputSheet> sheet, MCPClient* client, ToolCall call);
    void setOutput(const QString& output);

    std::optional<QString> m_output;
    QWidget* m_waiting;
    MarkdownCard* m_card;
};
