/*
 * Wraps one child, centres it and caps its width, passing size questions on to it with the cap
 * applied. A resize, a new maximum and a layout request from the content all end in place(), which
 * sets the child's geometry directly, as the box has no layout of its own.
 */
#include "shared/components/MaxWidthBox.h"

#include <QEvent>

MaxWidthBox::MaxWidthBox(QWidget* content, int maxWidth, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_maxWidth(maxWidth)
{
    content->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(content->hasHeightForWidth());
    setSizePolicy(policy);
    place();
}

int MaxWidthBox::contentHeight(int width) const
{
    // The guarded pointer turns null when the content is deleted elsewhere; the box then asks for
    // no height.
    if (!m_content)
        return 0;
    const int w = std::min(width, m_maxWidth);
    const int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : -1;
    // A negative height means the content does not derive it from the width, so its size hint
    // stands in.
    return h >= 0 ? h : m_content->sizeHint().height();
}

QSize MaxWidthBox::sizeHint() const
{
    if (!m_content)
        return {};
    const int w = std::min(m_content->sizeHint().width(), m_maxWidth);
    return QSize(w, contentHeight(w));
}

QSize MaxWidthBox::minimumSizeHint() const
{
    if (!m_content)
        return {};
    // The height at the narrowest width would be that of text broken after every word;
    // layouts and scroll areas ask heightForWidth() at the real width instead.
    const QSize least = m_content->minimumSizeHint().expandedTo(m_content->minimumSize());
    return QSize(std::min(least.width(), m_maxWidth), least.height());
}

bool MaxWidthBox::hasHeightForWidth() const { return m_content && m_content->hasHeightForWidth(); }

int MaxWidthBox::heightForWidth(int width) const { return contentHeight(width); }

bool MaxWidthBox::event(QEvent* event)
{
    // The content's size hint changed (its text, its rows).
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void MaxWidthBox::setMaxContentWidth(int maxWidth)
{
    m_maxWidth = maxWidth;
    updateGeometry();
    place();
}

void MaxWidthBox::resizeEvent(QResizeEvent*) { place(); }

void MaxWidthBox::place()
{
    if (!m_content)
        return;
    const int w = std::min(width(), m_maxWidth);
    // In a box 500 wide with a maximum of 300, the content starts at x = 100.
    m_content->setGeometry((width() - w) / 2, 0, w, height());
}
