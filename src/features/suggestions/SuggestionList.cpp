/*
 * Draws the rows it is given and reports a click on one through chosen(); it never changes the
 * highlight itself. Painting and hit testing both take their rows from rowRect(), and sizeHint()
 * adds up the same heights and gaps, so a change to the row layout must keep these in step. The
 * detail's text and place depend on the title's width and on whether the row is highlighted.
 */
#include "features/suggestions/SuggestionList.h"

#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/Theme.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPadding = 4;
constexpr int kSpacing = 1;
constexpr int kRowPadX = 8;
constexpr int kRowPadY = 5;
constexpr int kIconFrame = 16;
constexpr int kGap = 8;

QFont titleFont(const Suggestion& s)
{
    return s.symbol == u"command" ? Fonts::mono(12.5, QFont::Medium) : Fonts::ui(12.5, QFont::Medium);
}

QFont detailFont() { return Fonts::ui(11); }
QFont hintFont() { return Fonts::ui(10); }
const QString kHint = u"Tab"_s;

} // namespace

SuggestionList::SuggestionList(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SuggestionList::setItems(const QList<Suggestion>& items, int highlighted)
{
    if (items == m_items && highlighted == m_highlighted)
        return;
    // The height depends on the number of rows alone, so the layout is asked to measure again only
    // when that number changes.
    const bool resized = items.size() != m_items.size();
    m_items = items;
    m_highlighted = highlighted;
    if (resized)
        updateGeometry();
    update();
}

int SuggestionList::rowHeight() const
{
    // Commands and files use different title fonts. Taking the taller one gives every row the same
    // height, which lets rowRect() find a row by multiplication. A text height of 15 gives max(15,
    // 16) + 10 = 26.
    const int text = std::max(QFontMetrics(Fonts::mono(12.5, QFont::Medium)).height(),
                              QFontMetrics(Fonts::ui(12.5, QFont::Medium)).height());
    return std::max(text, kIconFrame) + 2 * kRowPadY;
}

QRect SuggestionList::rowRect(int index) const
{
    const int h = rowHeight();
    // With rows 26 high, row 2 starts at 4 + 2 * 27 = 58.
    return {kPadding, kPadding + index * (h + kSpacing), width() - 2 * kPadding, h};
}

QRect SuggestionList::detailRect(int index) const
{
    const QRect row = rowRect(index);
    const Suggestion& s = m_items[index];
    const int titleWidth = QFontMetrics(titleFont(s)).horizontalAdvance(s.title);
    const int left = row.left() + kRowPadX + kIconFrame + kGap + titleWidth + kGap;
    int right = row.right() - kRowPadX;
    // The highlighted row also shows the Tab hint at its right edge, so its detail gives up that
    // width and may be elided sooner.
    if (index == m_highlighted)
        right -= QFontMetrics(hintFont()).horizontalAdvance(kHint) + kGap;
    // A title that fills the row leaves no space; the width then stops at 0 instead of going
    // negative.
    return {left, row.top(), std::max(0, right - left), row.height()};
}

QString SuggestionList::displayedDetail(int index) const
{
    // detailRect() indexes m_items unchecked, so the position is tested before it is called.
    if (index < 0 || index >= m_items.size())
        return {};
    // Eliding on the left keeps the end of a folder path, the part closest to the file.
    return QFontMetrics(detailFont()).elidedText(m_items[index].detail, Qt::ElideLeft, detailRect(index).width());
}

QSize SuggestionList::sizeHint() const
{
    const int n = int(m_items.size());
    // An empty list measures no font: the composer asks for its size at build.
    const int rows = n > 0 ? n * rowHeight() + (n - 1) * kSpacing : 0;
    return {200, 2 * kPadding + rows};
}

// The width may shrink to nothing, since details elide, but the full height is required so that no
// row is cut off.
QSize SuggestionList::minimumSizeHint() const { return {0, sizeHint().height()}; }

void SuggestionList::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Squircle::path(rect(), 9), Theme::raised.resolve(this));
    const QColor accent = Theme::accent.resolve(this);
    const QColor subtle = Theme::subtle.resolve(this);
    const QColor text = Theme::text.resolve(this);
    for (int i = 0; i < m_items.size(); ++i) {
        const Suggestion& s = m_items[i];
        const QRect row = rowRect(i);
        if (i == m_highlighted) {
            QColor fill = accent;
            fill.setAlphaF(0.14);
            p.fillPath(Squircle::path(row, 6), fill);
        }
        int x = row.left() + kRowPadX;
        const qreal box = Icons::boxForTextSize(11);
        // QRect::center() names a whole pixel; the added half aims at the middle of that pixel.
        Icons::paint(&p, QRectF(x, row.center().y() - box / 2.0 + 0.5, kIconFrame, box), s.symbol, accent);
        x += kIconFrame + kGap;

        p.setFont(titleFont(s));
        p.setPen(text);
        const int titleWidth = QFontMetrics(p.font()).horizontalAdvance(s.title);
        p.drawText(QRect(x, row.top(), titleWidth + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter, s.title);

        p.setFont(detailFont());
        p.setPen(subtle);
        p.drawText(detailRect(i), Qt::AlignLeft | Qt::AlignVCenter, displayedDetail(i));

        if (i == m_highlighted) {
            p.setFont(hintFont());
            // Uses the subtle pen still set from the detail.
            p.drawText(row.adjusted(0, 0, -kRowPadX, 0), Qt::AlignRight | Qt::AlignVCenter, kHint);
        }
    }
}

int SuggestionList::rowAt(QPoint pos) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (rowRect(i).contains(pos))
            return i;
    // The padding and the one-pixel gaps belong to no row, so a click there chooses nothing.
    return -1;
}

void SuggestionList::mouseReleaseEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && row >= 0)
        emit chosen(m_items[row]);
}

