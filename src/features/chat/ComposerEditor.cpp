#include "features/chat/ComposerEditor.h"

#include "shared/components/TextStyles.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

using namespace Qt::StringLiterals;

namespace {
// The text starts where the placeholder does: 5 in from the leading edge, 1 down.
constexpr int kInsetLeft = 5;
constexpr int kInsetTop = 1;
} // namespace

ComposerEditor::ComposerEditor(QWidget* parent)
    : QTextEdit(parent)
    , m_placeholder(new QLabel(this))
{
    setAcceptRichText(false);
    setAccessibleName(u"Message"_s);
    setFont(Fonts::ui(14));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    setViewportMargins(kInsetLeft, kInsetTop, 0, 0);
    setTabChangesFocus(false);

    m_placeholder->setTextFormat(Qt::PlainText);
    m_placeholder->setFont(TextStyles::font(TextStyle::body));
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->move(kInsetLeft, kInsetTop);
    // Under the text layer, which is transparent.
    m_placeholder->lower();

    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ComposerEditor::fitHeight);
    connect(this, &QTextEdit::textChanged, this, &ComposerEditor::updatePlaceholder);
    changeEvent(nullptr);
    fitHeight();
}

QString ComposerEditor::rawText() const
{
    // toPlainText() would turn no-break spaces into spaces.
    QString text = document()->toRawText();
    for (QChar& c : text)
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u'\n';
    return text;
}

void ComposerEditor::replaceText(const QString& text)
{
    if (text == rawText())
        return;
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    setTextCursor(cursor);
}

void ComposerEditor::replaceEnd(qsizetype count, const QString& text)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    const int end = cursor.position();
    cursor.setPosition(std::max(0, end - int(count)), QTextCursor::KeepAnchor);
    cursor.insertText(text);
    setTextCursor(cursor);
}

void ComposerEditor::setPlaceholder(const QString& text)
{
    m_placeholder->setText(text);
    m_placeholder->adjustSize();
}

void ComposerEditor::updatePlaceholder()
{
    // A draft of spaces hides it too: only the exactly empty draft shows it.
    m_placeholder->setVisible(document()->isEmpty());
}

void ComposerEditor::keyPressEvent(QKeyEvent* event)
{
    if (keyHandler && keyHandler(event)) {
        event->accept();
        return;
    }
    // A message needs no tab character (a pasted one stays): Tab moves on as from any
    // field, and Ctrl+Tab or Ctrl+Shift+Tab leave the way they leave other text areas.
    // QTextEdit would type the tab and ignore the rest, so the focus could never leave.
    const bool isTab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (isTab && !(event->modifiers() & (Qt::AltModifier | Qt::MetaModifier))) {
        const bool back = event->key() == Qt::Key_Backtab || event->modifiers().testFlag(Qt::ShiftModifier);
        // The plain widget's step along the focus chain; QTextEdit's own refuses while
        // Tab types text.
        QWidget::focusNextPrevChild(!back);
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

bool ComposerEditor::canInsertFromMimeData(const QMimeData* source) const
{
    return (attachableData && attachableData(source)) || source->hasText();
}

void ComposerEditor::insertFromMimeData(const QMimeData* source)
{
    if (attachableData && attachableData(source)) {
        if (attachData)
            attachData(source);
        return;
    }
    if (source->hasText())
        textCursor().insertText(source->text());
}

void ComposerEditor::fitHeight()
{
    const int content = int(std::ceil(document()->size().height())) + kInsetTop + 2;
    setFixedHeight(std::clamp(content, kMinHeight, kMaxHeight));
}

void ComposerEditor::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    fitHeight();
}

void ComposerEditor::changeEvent(QEvent* event)
{
    if (event)
        QTextEdit::changeEvent(event);
    if (!event || event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        QPalette pal = palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Text, Theme::text.resolve(this));
        if (pal != palette())
            setPalette(pal);
        TextColor::set(m_placeholder, Theme::subtle);
    }
}
