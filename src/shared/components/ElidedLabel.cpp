#include "shared/components/ElidedLabel.h"

#include "shared/text/Text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {
// File names up to this many characters are never cut.
constexpr qsizetype kWholeName = 16;
} // namespace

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
    m_advance = -1;
    updateGeometry();
    update();
}

void ElidedLabel::setElidesAsPath(bool path)
{
    m_path = path;
    updateGeometry();
    update();
}

QString ElidedLabel::elidedPath(const QFontMetrics& metrics, const QString& path, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    const int nameWidth = metrics.horizontalAdvance(name);
    if (slash >= 0 && nameWidth < width) {
        const QString folders = metrics.elidedText(path.left(slash + 1), Qt::ElideMiddle, width - nameWidth);
        if (!folders.isEmpty())
            return folders + name;
    }
    // A leading dot starts a name ("…/.gitignore"), not an extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0) {
        const QString extension = name.mid(dot);
        const int extensionWidth = metrics.horizontalAdvance(extension);
        if (extensionWidth < width) {
            // Cut at the stem's end, so the cut sits in the middle of the name.
            const QString stem = metrics.elidedText(name.left(dot), Qt::ElideRight, width - extensionWidth);
            if (!stem.isEmpty())
                return stem + extension;
        }
    }
    return metrics.elidedText(name, Qt::ElideMiddle, width);
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QString ElidedLabel::line() const
{
    // A line break would be drawn as a second line that the fixed height cuts off.
    QString line = m_text;
    line.replace(u'\n', u' ');
    return line;
}

int ElidedLabel::advance() const
{
    // Shaping the text is most of a measure or a paint, and layouts ask again and again.
    if (m_advance < 0)
        m_advance = fontMetrics().horizontalAdvance(line());
    return m_advance;
}

QString ElidedLabel::displayedText() const
{
    const QString line = this->line();
    const int available = contentsRect().width();
    if (advance() <= available)
        return line;
    if (m_path)
        return elidedPath(fontMetrics(), line, available);
    return fontMetrics().elidedText(line, m_mode, available);
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const QMargins m = contentsMargins();
    return QSize(advance() + 1 + m.left() + m.right(), fm.height() + m.top() + m.bottom());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const QMargins m = contentsMargins();
    // A path keeps room for its file's name when that is short, else for the name's start
    // and its extension ("n….md"); never a bare "…".
    QString shortest = u"…"_s;
    if (m_path) {
        const QString name = m_text.mid(m_text.lastIndexOf(u'/') + 1);
        const qsizetype dot = name.lastIndexOf(u'.');
        shortest = !Text::exceeds(name, kWholeName) ? name
                                                     : Text::prefix(name, 1) + shortest + (dot > 0 ? name.mid(dot) : QString());
    }
    return QSize(std::min(sizeHint().width(), fm.horizontalAdvance(shortest) + (m_path ? 1 : 0) + m.left() + m.right()),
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
    if (event->type() == QEvent::FontChange)
        m_advance = -1;
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange)
        updateGeometry();
}
