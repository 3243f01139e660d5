/*
 * Shows a waiting row while a single tool call runs, then swaps it for the outcome. The
 * constructor builds both views and starts fetch(), which ends in setOutput() on success or fills
 * the status area on failure; both ways store the text and emit outputChanged().
 */
#include "features/cloud/sheets/ToolOutputSheet.h"

#include "features/cloud/sheets/MarkdownCard.h"
#include "shared/cloud/ToolOutcome.h"
#include "shared/components/Spinner.h"
#include "shared/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ToolOutputSheet::ToolOutputSheet(MCPClient& client, const QString& title, ToolCall call, QWidget* parent)
    : ProjectSheet(client, call.arguments.value(u"project_id"_s).toString(), kWidth, title, u"Done"_s, parent)
{
    setObjectName(u"toolOutputSheet"_s);
    useDoneButton(true);

    m_waiting = new QWidget(this);
    auto* row = new QHBoxLayout(m_waiting);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new Spinner(Spinner::Size::small, m_waiting));
    row->addWidget(label(u"Asking Quillmere…"_s, font(), Theme::subtle, m_waiting));
    row->addStretch(1);
    body()->addWidget(m_waiting);

    m_card = new MarkdownCard(10, 12, 200, 420, this);
    m_card->hide();
    body()->addWidget(m_card);
    body()->addWidget(statusArea());

    // Started last, since a coroutine may run at once up to its first suspension and the widgets
    // it touches must exist.
    fetch(this, &client, std::move(call));
}

void ToolOutputSheet::setOutput(const QString& output)
{
    // Keeps the text as received; the placeholder for an empty one goes to the card alone.
    m_output = output;
    m_waiting->hide();
    m_card->setMarkdown(output.isEmpty() ? u"Nothing to show."_s : output);
    m_card->show();
    emit outputChanged();
}

QCoro::Task<> ToolOutputSheet::fetch(QPointer<ToolOutputSheet> sheet, MCPClient* client, ToolCall call)
{
    const ToolOutcome outcome = co_await ToolOutcome::of(client, call);
    if (!sheet || !sheet->isOpen())
        co_return;
    if (outcome.ok()) {
        sheet->setOutput(outcome.text());
        co_return;
    }
    // The error is stored as output as well, so output() has a value once either outcome is
    // handled. The card stays hidden.
    sheet->m_output = outcome.error;
    sheet->m_waiting->hide();
    sheet->setFailure(failureHeading(call.tool), outcome.error);
    emit sheet->outputChanged();
}
