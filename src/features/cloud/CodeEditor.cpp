/*
 * Sets up a plain-text editor with a see-through background and separates the user's edits from
 * replacements made by the program, through one flag read by the contentsChanged handler.
 */
#include "features/cloud/CodeEditor.h"

#include "shared/theme/Fonts.h"

using namespace Qt::StringLiterals;

CodeEditor::CodeEditor(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(u"codeEditor"_s);
    setFrameShape(QFrame::NoFrame);
    setFont(Fonts::mono(kFontPixels));
    setTabChangesFocus(false);
    document()->setDocumentMargin(kMargin);
    setUndoRedoEnabled(true);
    // The pane's canvas shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setBackgroundVisible(false);
    setStyleSheet(u"QPlainTextEdit { background: transparent; }"_s);
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (!m_replacing)
            emit textEdited(toPlainText());
    });
}

void CodeEditor::setText(const QString& text)
{
    if (toPlainText() == text)
        return;
    // setPlainText() fires contentsChanged before it returns, so without the flag a text set here
    // would come back as textEdited().
    m_replacing = true;
    setPlainText(text);
    m_replacing = false;
}
