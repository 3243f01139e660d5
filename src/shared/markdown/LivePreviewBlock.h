#pragma once

#include <QString>
#include <QWidget>

class Card;
class CodeBlock;
class QAbstractButton;
class SizedWebSnippet;

// An HTML or SVG code fence: a "Preview" / "Code" switch over the rendered fragment
// (shown first) or its code block. HTML is previewed on an almost white page in either
// appearance; SVG keeps the background behind it.
class LivePreviewBlock : public QWidget {
    Q_OBJECT
public:
    static constexpr double initialHeight = 120;

    LivePreviewBlock(const QString& code, const QString& language, QWidget* parent = nullptr);

    QString code() const { return m_code; }
    QString language() const { return m_language; }
    // New code in the same block, as when an answer streams: the choice of view stays.
    void setCode(const QString& code, const QString& language);

    bool showsPreview() const { return m_preview; }
    void setPreview(bool preview);

    QAbstractButton* previewButton() const { return m_previewButton; }
    QAbstractButton* codeButton() const { return m_codeButton; }
    // Each made when first shown, then kept while the block lives (the preview is made
    // again when the fence changes between html and svg).
    Card* previewCard() const { return m_card; }
    SizedWebSnippet* snippet() const { return m_snippet; }
    CodeBlock* codeBlock() const { return m_codeBlock; }

private:
    void stylePicker();
    bool isSvg() const
    {
        using namespace Qt::StringLiterals;
        return m_language == u"svg"_s;
    }
    void showBody();
    void makePreview();

    QString m_code;
    QString m_language;
    bool m_preview = true;

    QAbstractButton* m_previewButton = nullptr;
    QAbstractButton* m_codeButton = nullptr;
    Card* m_card = nullptr;
    bool m_cardIsSvg = false;
    SizedWebSnippet* m_snippet = nullptr;
    CodeBlock* m_codeBlock = nullptr;
};
