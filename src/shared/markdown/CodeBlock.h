#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class CardHeader;
class QLabel;
class QScrollArea;
class QToolButton;
class RichTextLabel;

// A card of code: a header with a label and a copy button over the highlighted text,
// which keeps its lines whole and scrolls sideways.
class CodeBlock : public QWidget {
    Q_OBJECT
public:
    static constexpr int copiedMilliseconds = 1400;

    CodeBlock(const QString& code, const QString& language, const std::optional<QString>& title = std::nullopt,
              QWidget* parent = nullptr);

    QString code() const { return m_code; }
    QString language() const { return m_language; }
    std::optional<QString> title() const { return m_title; }
    // New code in the same block, as when an answer streams: the copy state stays.
    void setCode(const QString& code, const QString& language);
    bool isCopied() const { return m_copied; }

    // The most the whole block may take in height; taller code scrolls vertically inside
    // it. 0 (the default) lets the block grow with its code.
    void setMaximumBlockHeight(int pixels);

    // The header's label and the language the text is highlighted as.
    QString label() const;
    QString highlightLanguage() const;

    RichTextLabel* textView() const { return m_text; }
    QToolButton* copyButton() const { return m_copyButton; }

public slots:
    void copy();

signals:
    void copiedChanged(bool copied);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setCopied(bool copied);
    void fillText();
    void sizeScroll();
    void restyle();
    void styleCopyButton();

    QString m_code;
    QString m_language;
    std::optional<QString> m_title;
    bool m_copied = false;
    int m_maximumHeight = 0;

    CardHeader* m_header = nullptr;
    QLabel* m_label = nullptr;
    QToolButton* m_copyButton = nullptr;
    QScrollArea* m_scroll = nullptr;
    RichTextLabel* m_text = nullptr;
};
