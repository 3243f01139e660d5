#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextOption>

#include <memory>
#include <optional>
#include <vector>

// Plain text in one format, wrapped in a monospaced font as a wrapping RichTextLabel lays it
// out, measured by counting instead of shaping. Every character it counts is one advance
// wide, so the lines a paragraph breaks into follow from where the text may break (the same
// rules a layout asks) and how many advances fit the width, taken and given back as the
// layout's greedy breaking does. The font's figures come from one probe laid out like the
// label. A paragraph it cannot be sure of is laid out on its own instead: tabs and other
// controls, characters of another width or from another font, marks, right-to-left
// scripts, a run of spaces wider than the line. Text with more than a few of those is left
// to the layout.
class CountedLines {
public:
    // Null where the font cannot be counted. `font` is the label's, `format` the text's.
    static std::unique_ptr<CountedLines> make(const QString& text, const QTextCharFormat& format, const QFont& font,
                                              const QTextOption& option);
    ~CountedLines();

    // How tall each paragraph is laid out at an inner width (a paragraph starts where the
    // ones before it end), or nothing where counting cannot tell: at a width of only a few
    // characters, or where a paragraph would widen the layout. The last width's answer is kept.
    const std::vector<qreal>* heights(int width) const;
    // The laid-out text's height at an inner width, or nothing where heights() has none.
    std::optional<qreal> height(int width) const;

    qsizetype paragraphCount() const { return qsizetype(m_paragraphs.size()); }
    QStringView paragraph(qsizetype index) const;

private:
    struct Paragraph {
        qsizetype start = 0;
        qsizetype length = 0;
        // Where a line may break before a character, worked out when a width first needs it.
        mutable std::vector<bool> breaks;
        bool counted = true;
    };
    CountedLines() = default;
    std::optional<int> linesOf(const Paragraph& paragraph, int width64) const;
    std::optional<qreal> laidOutAlone(const Paragraph& paragraph, int width) const;

    QString m_text;
    QTextCharFormat m_format;
    QFont m_font;
    QTextOption m_option;
    std::vector<Paragraph> m_paragraphs;
    qreal m_lineHeight = 0;
    int m_advance64 = 0;
    int m_minimumWidth = 0;
    mutable int m_width = -1;
    mutable bool m_known = false;
    mutable std::vector<qreal> m_heights;
};
