#include "features/chat/OutputScroll.h"

#include "shared/markdown/RichTextLabel.h"
#include "shared/theme/ThemedFormat.h"

#include <QFontMetricsF>
#include <QScrollBar>

namespace {

constexpr int kHintWidth = 200;

// The scroll area gives the label its width and asks heightForWidth for its height; on
// every resize it also asks the size hint, whose ideal width lays the whole text out again
// at another width, only to feed a minimum that the label's shrinkable policy ignores.
class OutputLabel : public RichTextLabel {
public:
    QSize sizeHint() const override { return minimumSizeHint(); }
};

} // namespace

using namespace Qt::StringLiterals;
#include <QTextCharFormat>

OutputScroll::OutputScroll(int maximumHeight, QWidget* parent)
    : QScrollArea(parent), m_maximumHeight(maximumHeight), m_label(new OutputLabel)
{
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(u"Output"_s);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_label->setWrapping(true);
    setWidget(m_label);
    // Setting the widget turns its background on; the box behind shows through instead.
    m_label->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void OutputScroll::setText(const QString& text, const QFont& font, const ThemeColor& color)
{
    if (text == m_text && font == m_font && color == m_color)
        return;
    m_text = text;
    m_font = font;
    m_color = color;
    m_label->setFont(font);
    QTextCharFormat format;
    format.setFont(font);
    ThemedFormat::setForeground(format, color, m_label);
    m_label->setCountedPlainText(text, format);
    // Lines are at least one font height each however they wrap: an output with more
    // than the height holds always scrolls, and with its scroll bar on from the start the
    // text is laid out once, at the width beside it, instead of first at the whole width.
    const qsizetype lines = text.count(u'\n') + 1;
    m_overflows = qreal(lines) * QFontMetricsF(font).height() > m_maximumHeight;
    setVerticalScrollBarPolicy(m_overflows ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    updateGeometry();
}

void OutputScroll::setPadding(int padding)
{
    m_label->setContentsMargins(padding, padding, padding, padding);
    updateGeometry();
}

int OutputScroll::heightForWidth(int width) const
{
    m_lastWidth = width;
    if (m_overflows)
        return m_maximumHeight;
    // The whole text at the full width; when that is too tall the scroll bar takes some
    // width, but the height is the cap either way.
    return qMin(m_maximumHeight, m_label->heightForWidth(width));
}

QSize OutputScroll::sizeHint() const
{
    // The box takes whatever width it is given and layouts ask heightForWidth for its
    // height, so the hint reuses the last width asked: the label's own hint would lay a
    // long output out twice more.
    const int width = m_lastWidth > 0 ? m_lastWidth : kHintWidth;
    return QSize(kHintWidth, heightForWidth(width));
}

QSize OutputScroll::minimumSizeHint() const
{
    return QSize(0, 0);
}
