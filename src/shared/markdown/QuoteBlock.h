#pragma once

#include <QWidget>

class RichText;

// A block quote: a rounded accent bar as tall as the text beside it, then the text in the
// subtle colour.
class QuoteBlock : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal textSize = 13.5;

    explicit QuoteBlock(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    RichText* text() const { return m_text; }
    // The width the block is about to get (see RichTextLabel::setExpectedWidth).
    void setExpectedWidth(int width);

private:
    RichText* m_text = nullptr;
};
