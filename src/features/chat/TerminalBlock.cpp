/*
 * Shows a command behind a "$ " prompt and, below it, its output in a box of limited height. The
 * constructor builds both parts and hands over to set(), which later updates go through as well.
 * set() compares the command and the output separately, so output that grows while a command runs
 * does not rebuild the command's text. The rounded background is painted behind both.
 */
#include "features/chat/TerminalBlock.h"

#include "features/chat/OutputScroll.h"
#include "features/chat/TerminalOutput.h"
#include "shared/markdown/RichTextLabel.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/Theme.h"
#include "shared/theme/ThemedFormat.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kRadius = 8;
constexpr int kPadding = 10;
constexpr int kSpacing = 6;

// Used for the label, for its text and for measuring the prompt, which must agree for the indent
// to fit.
QFont commandFont()
{
    return Fonts::mono(12, QFont::Medium);
}

} // namespace

TerminalBlock::TerminalBlock(const QString& command, const std::optional<QString>& output, bool failed,
                             QWidget* parent)
    : QWidget(parent), m_commandLabel(new RichTextLabel(this)), m_output(new OutputScroll(kMaximumOutputHeight, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kSpacing);
    m_commandLabel->setFont(commandFont());
    column->addWidget(m_commandLabel);
    column->addWidget(m_output);
    m_output->hide();
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    set(command, output, failed);
}

void TerminalBlock::set(const QString& command, const std::optional<QString>& output, bool failed)
{
    // m_first makes the constructor's call fill both parts even when a value equals the member's
    // initial one, as an empty command would.
    if (m_first || command != m_command) {
        m_command = command;
        fillCommand();
    }
    // The raw output is compared, so the cleaning runs only after a change. A change of `failed`
    // alone also gets here, as it picks the colour.
    if (m_first || output != m_rawOutput || failed != m_failed) {
        m_rawOutput = output;
        m_failed = failed;
        // No output yet and an empty output look the same: the box is hidden and takes no space.
        const bool shown = output && !output->isEmpty();
        if (shown)
            m_output->setText(TerminalOutput::cleaned(*output), Fonts::mono(11.5), failed ? Theme::warning : Theme::subtle);
        m_output->setVisible(shown);
        updateGeometry();
    }
    m_first = false;
}

void TerminalBlock::fillCommand()
{
    // One label for the prompt and the command, so that both select and copy together;
    // a hanging indent keeps a wrapped command clear of the prompt.
    const QFont font = commandFont();
    const qreal indent = QFontMetricsF(font).horizontalAdvance(u"$ "_s);
    m_commandLabel->clear();
    QTextCursor cursor = m_commandLabel->endCursor();
    QTextCharFormat prompt;
    prompt.setFont(font);
    ThemedFormat::setForeground(prompt, Theme::accent, m_commandLabel);
    cursor.insertText(u"$ "_s, prompt);
    QTextCharFormat text;
    text.setFont(font);
    ThemedFormat::setForeground(text, Theme::text, m_commandLabel);
    cursor.insertText(m_command, text);
    QTextBlockFormat block;
    // With a prompt 14 pixels wide, the margin of 14 and the indent of -14 start the first line at
    // 0 and wrapped lines at 14.
    block.setLeftMargin(indent);
    block.setTextIndent(-indent);
    // The whole document is selected because line breaks in the command start new blocks, which
    // need the format too.
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(block);
    // The text was written through a cursor, so the label is told once the text and its indent are
    // both in place.
    m_commandLabel->contentChanged();
}

void TerminalBlock::changeEvent(QEvent* event)
{
    // The background colour is resolved against this widget, so a new parent may change it.
    if (event->type() == QEvent::ParentChange)
        update();
    QWidget::changeEvent(event);
}

void TerminalBlock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Squircle::path(QRectF(rect()), kRadius), Theme::codeBackground.resolve(this));
}
