#pragma once

#include <QStackedWidget>
#include <QString>

class CloudEmptyState;
class CodeEditor;
class MarkdownView;
class QScrollArea;
class SizedWebSnippet;

// The cloud pane's right column below its header: a spinner while a file loads, the empty
// state while none is open, else the open file in the editor or, for Markdown, HTML and
// SVG in preview mode, rendered. A preview is rebuilt only when its text changed.
class CloudEditorBody : public QStackedWidget {
    Q_OBJECT
public:
    explicit CloudEditorBody(QWidget* parent = nullptr);

    void showLoading();
    void showEmpty();
    // `preview` asks for the rendered form where the file has one.
    void showFile(const QString& path, const QString& text, bool preview);

    CodeEditor* editor() const { return m_editor; }
    MarkdownView* markdown() const { return m_markdown; }
    // Made on the first web preview.
    SizedWebSnippet* web() const { return m_web; }
    // The page's source, shown read-only in the web preview's place once web views cannot be had.
    CodeEditor* webSource() const { return m_webSource; }
    CloudEmptyState* emptyState() const { return m_empty; }

private:
    void showWebSource();

    QWidget* m_spinnerPage;
    QScrollArea* m_markdownPage;
    MarkdownView* m_markdown;
    QString m_markdownText;
    QWidget* m_webPage;
    SizedWebSnippet* m_web = nullptr;
    QString m_webText;
    CodeEditor* m_webSource = nullptr;
    CodeEditor* m_editor;
    CloudEmptyState* m_empty;
};
