/*
 * Builds a dialog that takes an instruction, sends it to the service as one tool call and shows
 * the reply. Return in the field and the action button both end in run(), which locks the form
 * through setRunning() and starts the coroutine runTask(). When the reply comes, runTask() passes
 * it to setResult() or setFailedRun(), unlocks the form and emits finished(). The flag m_running
 * ties these together: it blocks a second run and keeps the button off. The coroutine may outlive
 * the sheet, so it holds the sheet through a QPointer and tests it after the wait.
 */
#include "features/cloud/sheets/CloudAgentSheet.h"

#include "features/cloud/sheets/MarkdownCard.h"
#include "shared/cloud/ToolOutcome.h"
#include "shared/components/TextStyles.h"
#include "shared/text/Text.h"
#include "shared/theme/Chip.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Theme.h"
#include "shared/theme/WorkingDots.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

CloudAgentSheet::CloudAgentSheet(MCPClient& client, const QString& projectID, std::function<void()> onDone,
                                 QWidget* parent)
    : ProjectSheet(client, projectID, kWidth, u"Quillmere agent"_s, u"Run"_s, parent)
    , m_onDone(std::move(onDone))
{
    setObjectName(u"cloudAgentSheet"_s);

    // The title shares its row with the chip.
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    // replaceWidget() hands back the layout item that held the title, and the caller owns it.
    // Deleting it frees only the item; the label lives on and moves into the header row.
    delete layout()->replaceWidget(titleLabel(), header);
    headerRow->addWidget(titleLabel());
    headerRow->addStretch(1);
    auto* chip = new Chip(u"Uses Quillmere credits"_s, "creditcard"_sf, Theme::subtle, false, header);
    headerRow->addWidget(chip);

    QLabel* explanation =
        label(u"Runs the web app's agent on this project in Quillmere's sandbox: it reads and edits files, installs, "
              u"type-checks and builds. To use your own Claude or ChatGPT plan instead, open the project's GitHub "
              u"repository as a local workspace."_s,
              TextStyles::font(TextStyle::callout), Theme::subtle, this);
    explanation->setWordWrap(true);
    body()->addWidget(explanation);

    m_message = new QPlainTextEdit(this);
    m_message->setObjectName(u"message"_s);
    m_message->setPlaceholderText(u"What should the agent do?"_s);
    m_message->setTabChangesFocus(true);
    // The filter sees key presses before the text field does, which is the only way to keep Return
    // from inserting a line break.
    m_message->installEventFilter(this);
    body()->addWidget(m_message);
    fitMessage();
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        fitMessage();
        updateRunButton();
    });

    m_working = new QWidget(this);
    auto* working = new QHBoxLayout(m_working);
    working->setContentsMargins(0, 0, 0, 0);
    working->addWidget(new WorkingDots(m_working));
    working->addWidget(label(u"The agent is working. This can take a few minutes."_s, font(), Theme::subtle, m_working));
    working->addStretch(1);
    m_working->hide();
    body()->addWidget(m_working);

    m_card = new MarkdownCard(10, 12, 44, 300, this);
    m_card->hide();
    body()->addWidget(m_card);
    body()->addWidget(statusArea());

    updateRunButton();
    connect(this, &SheetDialog::actionRequested, this, &CloudAgentSheet::run);
}

// Return is swallowed even while the button is off, so a blank instruction does not gain an empty
// line. With Shift or Alt held the event passes on and the field breaks the line itself.
bool CloudAgentSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_message && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (isReturn && !(key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))) {
            if (actionButton()->isEnabled())
                run();
            return true;
        }
    }
    return ProjectSheet::eventFilter(watched, event);
}

void CloudAgentSheet::fitMessage()
{
    // Three lines at least, growing to eight, then it scrolls.
    const QFontMetrics metrics(m_message->font());
    int lines = 0;
    // Counts lines as wrapped on screen, not paragraphs: one paragraph wrapped to three lines plus
    // one short one make 4. A block not laid out yet reports no lines and counts as one. An empty
    // document thus gives 1, shown as 3, and twelve lines are shown as 8.
    for (QTextBlock block = m_message->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    const int shown = std::clamp(lines, 3, 8);
    // Frame and document margin each occur at the top and at the bottom, hence twice; without them
    // the last line would be cut off.
    const int frame = m_message->frameWidth() * 2 + int(m_message->document()->documentMargin() * 2);
    m_message->setFixedHeight(shown * metrics.lineSpacing() + frame);
}

void CloudAgentSheet::updateRunButton()
{
    setActionEnabled(!m_running && !Text::isBlankField(m_message->toPlainText()));
}

void CloudAgentSheet::setRunning(bool running)
{
    // A disabled field or button hands the focus on to the next widget in the chain, a
    // button that a space would press: the sheet itself holds it while the run goes on.
    if (running && (m_message->hasFocus() || actionButton()->hasFocus()))
        setFocus(Qt::OtherFocusReason);
    // Must be set before updateRunButton(), which reads it. The field is likewise enabled before
    // it gets the focus below, as a disabled widget cannot take it.
    m_running = running;
    m_message->setReadOnly(running);
    m_message->setEnabled(!running);
    m_working->setVisible(running);
    updateRunButton();
    if (!running) {
        // The keys go to the instruction again, to change it and run it once more.
        m_message->setFocus(Qt::OtherFocusReason);
        m_message->moveCursor(QTextCursor::End);
    }
}

void CloudAgentSheet::setResult(const QString& result)
{
    m_result = result;
    setStatus(std::nullopt);
    m_card->setMarkdown(result);
    m_card->show();
    cancelButton()->setText(u"Close"_s);
}

// The error is also kept as Markdown in m_result, so result() has a value after a failed run too,
// although the card that shows replies is hidden.
void CloudAgentSheet::setFailedRun(const QString& error)
{
    m_result = u"**Couldn't run the agent:** "_s + error;
    m_card->hide();
    setFailure(failureHeading(u"run_agent"_s), error);
    cancelButton()->setText(u"Close"_s);
}

// Public, so it can be called without the button; it repeats the button's conditions itself.
void CloudAgentSheet::run()
{
    if (m_running || Text::isBlankField(m_message->toPlainText()))
        return;
    setRunning(true);
    runTask(this, client(), projectID(), m_message->toPlainText(), m_onDone);
}

// Static, with its arguments taken by value: they are copied into the coroutine's frame and stay
// valid across the wait, even when the sheet they came from is destroyed.
QCoro::Task<> CloudAgentSheet::runTask(QPointer<CloudAgentSheet> sheet, MCPClient* client, QString projectID,
                                       QString message, std::function<void()> onDone)
{
    const ToolCall call = CloudTools::runAgent(projectID, message);
    const ToolOutcome outcome = co_await ToolOutcome::of(client, call);
    if (outcome.ok()) {
        if (sheet)
            sheet->setResult(outcome.text());
        // The run belongs to the project, not to the sheet: the pane reloads also when the
        // sheet has closed.
        if (onDone)
            onDone();
    } else if (sheet) {
        sheet->setFailedRun(outcome.error);
    }
    // Tested once more because onDone() is the caller's code and may have destroyed the sheet. The
    // form is unlocked before finished() goes out, so a listener finds isRunning() false and can
    // start another run.
    if (!sheet)
        co_return;
    sheet->setRunning(false);
    emit sheet->finished();
}
