/*
 * Builds wrapping labels and answers their height queries from a small ring of measurements, which
 * is emptied as soon as anything in the key differs from the label's present state.
 */
#include "shared/components/CentredLabel.h"

#include <iterator>

QLabel* centredLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new CentredLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(font);
    return label;
}

int CentredLabel::heightForWidth(int width) const
{
    Key key{text(), font(), contentsMargins(), margin(), indent(), alignment(), wordWrap(), textFormat()};
    if (!(key == m_key)) {
        m_key = std::move(key);
        for (Measured& m : m_heights)
            m = {};
    }
    for (const Measured& m : m_heights) {
        if (m.width == width)
            return m.height;
    }
    const int height = QLabel::heightForWidth(width);
    m_heights[m_next] = {width, height};
    // The oldest entry goes first: with four slots, a fifth width overwrites the first.
    m_next = (m_next + 1) % int(std::size(m_heights));
    return height;
}
