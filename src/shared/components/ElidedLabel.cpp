#include "shared/components/ElidedLabel.h"

#include <QEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

ElidedLabel::ElidedLabel(QString text, Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_mode(mode)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QString ElidedLabel::displayedText() const
{
    // A line break would be drawn as a second line that the fixed height cuts off.
    QString line = m_text;
    line.replace(u'\n', u' ');
    const int available = contentsRect().width();
    return fontMetrics().elidedText(line, m_mode, available);
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    QString line = m_text;
    line.replace(u'\n', u' ');
    const QMargins m = contentsMargins();
    return QSize(fm.horizontalAdvance(line) + 1 + m.left() + m.right(), fm.height() + m.top() + m.bottom());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const QMargins m = contentsMargins();
    return QSize(std::min(sizeHint().width(), fm.horizontalAdvance(u"…"_s) + m.left() + m.right()),
                 fm.height() + m.top() + m.bottom());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    p.drawText(contentsRect(), int(m_alignment) | Qt::TextSingleLine, displayedText());
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange)
        updateGeometry();
}
