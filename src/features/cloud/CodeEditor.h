#pragma once

#include <QPlainTextEdit>

// The plain-text editor of a cloud file: monospaced at 12.5 px inside a 12 px margin on a
// transparent background, with no colouring, numbering or file handling of its own. Text
// is typed and pasted exactly as given: a plain-text edit makes no dash, quote or spelling
// substitutions, and a paste takes only the plain text of what was copied.
//
// textEdited() reports each change by the user (typing, paste, undo, redo) at once.
// setText() replaces the text only when it differs from what is shown, so the refresh that
// follows a keystroke keeps the selection and the undo history.
class CodeEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr qreal kFontPixels = 12.5;
    static constexpr int kMargin = 12;

    explicit CodeEditor(QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString& text);

    // The lower-cased extension of the file; kept, not used.
    QString language() const { return m_language; }
    void setLanguage(const QString& language) { m_language = language; }

signals:
    void textEdited(const QString& text);

private:
    QString m_language;
    bool m_replacing = false;
};
