#include "features/workspace/CommitMessageEdit.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

CommitMessageEdit::CommitMessageEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, &QWidget::updateGeometry);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &QWidget::updateGeometry);
}

int CommitMessageEdit::heightForLines(int lines) const
{
    const qreal text = lines * fontMetrics().lineSpacing() + 2 * document()->documentMargin();
    // A few pixels more than the text, or the scroll bar shows up at the last full line.
    return int(std::ceil(text)) + 2 * frameWidth() + 4;
}

QSize CommitMessageEdit::sizeHint() const
{
    // Visual lines, wrapped ones included, as laid out at the current width.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, kMinLines, kMaxLines);
    return {QPlainTextEdit::sizeHint().width(), heightForLines(lines)};
}

QSize CommitMessageEdit::minimumSizeHint() const { return sizeHint(); }

void CommitMessageEdit::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        emit submitted();
        return;
    }
    if (enter) {
        // Shift+Return would make a soft line separator; the message wants a real break.
        insertPlainText(u"\n"_s);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
