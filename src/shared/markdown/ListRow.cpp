#include "shared/markdown/ListRow.h"

#include "shared/markdown/RichText.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Theme.h"
#include "shared/theme/ThemedFormat.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

QFont markerFont() { return Fonts::ui(ListRow::textSize); }

} // namespace

// Paints the marker so that it sits on the baseline of the text's first line.
class ListRow::MarkerView : public QWidget {
public:
    MarkerView(ListRow* row) : QWidget(row), m_row(row)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        AppearanceFollower::follow(this, [this] { update(); });
    }

    void refresh()
    {
        const QFontMetricsF fm(markerFont());
        int width = markerMinWidth;
        if (m_row->m_marker.kind == Marker::Kind::number)
            width = qMax(width, int(std::ceil(digitWidth(fm) * (numberText(m_row->m_marker.number).size() - 1)
                                              + fm.horizontalAdvance(u'.'))));
        else if (m_row->m_marker.kind != Marker::Kind::bullet)
            width = qMax(width, int(std::ceil(Icons::boxForTextSize(textSize))));
        m_width = width;
        // The height follows the text's first line, measured once the text is laid out at the
        // width it gets rather than at whatever width it has now.
        m_height.reset();
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        if (!m_height)
            m_height = int(std::ceil(baseline(false) + QFontMetricsF(markerFont()).descent()));
        return QSize(m_width, *m_height);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    int markerWidth() const { return m_width; }

    // The first line's baseline in the text, in this view's coordinates (both start at
    // the row's top).
    // `painted`: as the text is drawn now, at its width; else as soon as it is laid out.
    qreal baseline(bool painted = true) const
    {
        const RichText* text = m_row->m_text;
        if (painted && text->hasHeightForWidth())
            text->heightForWidth(text->width());
        else
            text->ensureLaidOut();
        const QTextLayout* layout = text->document()->firstBlock().layout();
        if (layout && layout->lineCount() > 0) {
            const QTextLine line = layout->lineAt(0);
            return text->contentsRect().top() + line.y() + line.ascent();
        }
        return QFontMetricsF(markerFont()).ascent();
    }

    static qreal digitWidth(const QFontMetricsF& fm)
    {
        qreal w = 0;
        for (char c = '0'; c <= '9'; ++c)
            w = qMax(w, fm.horizontalAdvance(QChar(char16_t(c))));
        return w;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = markerFont();
        const QFontMetricsF fm(font);
        const qreal base = baseline();
        const Marker marker = m_row->m_marker;
        switch (marker.kind) {
        case Marker::Kind::bullet: {
            // A 5-wide dot whose bottom sits 2 above the baseline.
            const QRectF dot(width() - 5.0, base - 2.0 - 5.0, 5.0, 5.0);
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::accent.opacity(0.8).resolve(this));
            p.drawEllipse(dot);
            break;
        }
        case Marker::Kind::number: {
            // Digits of equal width: each centred in the widest digit's cell.
            p.setFont(font);
            p.setPen(Theme::subtle.resolve(this));
            const QString text = numberText(marker.number);
            const qreal cell = digitWidth(fm);
            qreal x = width() - fm.horizontalAdvance(u'.') - cell * (text.size() - 1);
            for (qsizetype k = 0; k + 1 < text.size(); ++k, x += cell)
                p.drawText(QPointF(x + (cell - fm.horizontalAdvance(text[k])) / 2, base), QString(text[k]));
            p.drawText(QPointF(x, base), u"."_s);
            break;
        }
        case Marker::Kind::checked:
        case Marker::Kind::unchecked: {
            const bool checked = marker.kind == Marker::Kind::checked;
            const qreal box = Icons::boxForTextSize(textSize);
            const qreal centre = base - fm.capHeight() / 2;
            Icons::paint(&p, QRectF(width() - box, centre - box / 2, box, box),
                         checked ? "checkmark.square.fill"_sf : "square"_sf,
                         (checked ? Theme::accent : Theme::subtle).resolve(this));
            break;
        }
        }
    }

private:
    ListRow* m_row;
    int m_width = markerMinWidth;
    mutable std::optional<int> m_height;
};

ListRow::Marker ListRow::markerFor(const MarkdownBlock::List& list, int position)
{
    const MarkdownBlock::ListItem& item = list.items[position];
    if (item.checked)
        return {*item.checked ? Marker::Kind::checked : Marker::Kind::unchecked, 0};
    // Items at one indent under the same parent form a run of their own, as Markdown
    // readers nest lists: the run takes its kind and first number from its first item and
    // counts only its own items. The top-level run keeps the list's kind and start.
    const int indent = item.indent;
    int first = position;
    int count = 0;
    for (int k = position - 1; k >= 0; --k) {
        const int other = list.items[k].indent;
        if (other < indent)
            break;
        if (other == indent) {
            first = k;
            ++count;
        }
    }
    const bool topLevel = first == 0;
    const bool ordered = topLevel ? list.ordered : list.items[first].number.has_value();
    if (!ordered)
        return {Marker::Kind::bullet, 0};
    const int start = topLevel ? list.start : *list.items[first].number;
    return {Marker::Kind::number, start + count};
}

QString ListRow::numberText(int number) { return QString::number(number) + u'.'; }

ListRow::ListRow(const MarkdownBlock::ListItem& item, Marker marker, QWidget* parent)
    : QWidget(parent)
    , m_item(item)
    , m_marker(marker)
{
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(8);
    layout->setContentsMargins(indentStep * qMax(0, item.indent), 0, 0, 0);
    m_markerView = new MarkerView(this);
    m_text = new RichText(item.text, textSize, baseFormat(), this);
    layout->addWidget(m_markerView, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    restyle();
}

void ListRow::setItem(const MarkdownBlock::ListItem& item, Marker marker)
{
    if (item == m_item && marker == m_marker)
        return;
    const bool styleChanged = item.checked != m_item.checked;
    m_item = item;
    m_marker = marker;
    layout()->setContentsMargins(indentStep * qMax(0, item.indent), 0, 0, 0);
    if (styleChanged)
        restyle();
    m_text->setSource(item.text);
    m_markerView->refresh();
}

QTextCharFormat ListRow::baseFormat() const
{
    const bool done = m_item.checked.value_or(false);
    QTextCharFormat base;
    base.setFont(Fonts::ui(textSize), QTextCharFormat::FontPropertiesAll);
    base.setFontStrikeOut(done);
    ThemedFormat::setForeground(base, done ? Theme::subtle : Theme::text, this);
    return base;
}

void ListRow::restyle()
{
    m_text->setBaseFormat(baseFormat());
    m_markerView->refresh();
}

void ListRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange)
        m_markerView->update();
}

QWidget* ListRow::markerView() const { return m_markerView; }

void ListRow::setExpectedWidth(int width)
{
    const QMargins m = layout()->contentsMargins();
    m_text->setExpectedWidth(width - m.left() - m.right() - m_markerView->markerWidth() - layout()->spacing());
}
