#pragma once

#include <QString>
#include <QWidget>

class CardHeader;
class CodeBlock;
class QLabel;
class QToolButton;
class SizedWebSnippet;

// A Mermaid code fence: a header with a button that flips between the rendered diagram
// (shown first) and its source as a code block.
class MermaidBlock : public QWidget {
    Q_OBJECT
public:
    static constexpr double initialHeight = 160;

    explicit MermaidBlock(const QString& source, QWidget* parent = nullptr);

    QString source() const { return m_source; }
    // New source in the same block, as when an answer streams: the choice of view stays.
    void setSource(const QString& source);

    bool showsSource() const { return m_showSource; }
    void setShowSource(bool showSource);

    QToolButton* toggleButton() const { return m_toggle; }
    // Each made when first shown, then kept while the block lives.
    SizedWebSnippet* diagram() const { return m_diagram; }
    CodeBlock* codeBlock() const { return m_code; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showBody();
    void restyle();

    QString m_source;
    bool m_showSource = false;

    CardHeader* m_header = nullptr;
    QLabel* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_toggle = nullptr;
    QWidget* m_body = nullptr;
    SizedWebSnippet* m_diagram = nullptr;
    CodeBlock* m_code = nullptr;
};
