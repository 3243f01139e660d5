/*
 * Turns an edit into rows once and paints them many times. The constructor and setEdit() get the
 * rows from LineDiff, and measure() works out the width they need; paintEvent() then splits the
 * card into a straight middle and rounded corners and has paintContent() draw the header and the
 * rows that meet each piece. Text is shaped when first painted and kept in slots that know nothing
 * of the text they hold, so new texts must be followed by forgetShaped() before the next paint.
 * Wheel, resize and measuring all move the sideways offset through setHorizontalOffset(), which
 * keeps it in range.
 */
#include "features/chat/InlineDiff.h"

#include "shared/components/TextStyles.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/Theme.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kRadius = 8;
constexpr int kHorizontalPadding = 10;
constexpr int kHeaderVerticalPadding = 6;
constexpr int kHeaderSpacing = 6;
constexpr int kRowsVerticalPadding = 4;
constexpr int kRowVerticalPadding = 1;
// The sign is centred in this column. With the padding before it and the spacing after it, a
// line's text starts 10 + 10 + 8 = 28 pixels from the row's left edge.
constexpr int kSignWidth = 10;
constexpr int kSignSpacing = 8;
constexpr qreal kBandOpacity = 0.12;

bool isBanded(const LineDiff::Line& line)
{
    return line.sign != u" "_s;
}

// Rows kept shaped beyond the ones painted last, on either side.
constexpr int kShapedMargin = 64;

// Shared by all diffs of the process and raised in shaped() when a slot is filled.
quint64 shapedCount = 0;

} // namespace

quint64 InlineDiff::shapedTexts()
{
    return shapedCount;
}

InlineDiff::InlineDiff(const QString& path, const QString& oldText, const QString& newText, QWidget* parent)
    : QWidget(parent), m_rowFont(Fonts::mono(11.5)), m_pathFont(Fonts::mono(11))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_path = path;
    m_old = oldText;
    m_new = newText;
    m_lines = LineDiff::lines(oldText, newText);
    measure();
}

// Defined here, where QTextLayout is a complete type: the header only declares it, and the
// unique_ptr members need the full type to delete it.
InlineDiff::~InlineDiff() = default;

void InlineDiff::setEdit(const QString& path, const QString& oldText, const QString& newText)
{
    if (path == m_path && oldText == m_old && newText == m_new)
        return;
    // Compared before the members are overwritten. A new path alone keeps the rows and spares the
    // diff.
    const bool textsChanged = oldText != m_old || newText != m_new;
    m_path = path;
    m_old = oldText;
    m_new = newText;
    if (textsChanged)
        m_lines = LineDiff::lines(oldText, newText);
    // Rows are kept by index, so without this the old text of row 5 would be drawn for the new row
    // 5.
    forgetShaped();
    measure();
    // The number of rows sets the height, so the layout has to ask for the size hint again.
    updateGeometry();
    update();
}

int InlineDiff::headerHeight() const
{
    // The taller of the path's text and the icon decides: 13.2 pixels round up to 14, and with 6
    // above and below the header is 26 high.
    const qreal text = qMax(QFontMetricsF(m_pathFont).height(), Icons::boxForTextSize(TextStyles::pixels(TextStyle::caption)));
    return int(std::ceil(text)) + 2 * kHeaderVerticalPadding;
}

int InlineDiff::rowHeight() const
{
    return int(std::ceil(QFontMetricsF(m_rowFont).height())) + 2 * kRowVerticalPadding;
}

// A row is at least as wide as the widget, so that its band reaches the right edge when the
// content is narrower. With a header of 26 and rows of 16, row 3 starts at 26 + 4 + 3 * 16 = 78.
QRect InlineDiff::rowRect(int index) const
{
    const int top = headerHeight() + kRowsVerticalPadding + index * rowHeight();
    return QRect(-m_offset, top, qMax(m_contentWidth, width()), rowHeight());
}

void InlineDiff::measure()
{
    const QFontMetricsF metrics(m_rowFont);
    // Printable ASCII in a monospaced font is one advance per character, which spares
    // shaping every line of a long edit; anything else is measured.
    const qreal advance = metrics.horizontalAdvance(u'M');
    const bool fixedPitch = QFontInfo(m_rowFont).fixedPitch();
    qreal widest = 0;
    for (const LineDiff::Line& line : std::as_const(m_lines)) {
        const bool plain = fixedPitch && std::all_of(line.text.cbegin(), line.text.cend(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() < 0x7F;
        });
        widest = qMax(widest, plain ? advance * line.text.size() : metrics.horizontalAdvance(line.text));
    }
    m_contentWidth = int(std::ceil(widest)) + kSignWidth + kSignSpacing + 2 * kHorizontalPadding;
    // The new rows may be narrower than the old ones; this pulls an offset beyond their end back
    // into range.
    setHorizontalOffset(m_offset);
}

void InlineDiff::setHorizontalOffset(int offset)
{
    // Content of 900 in a width of 600 can move by 0 to 300, so 350 becomes 300. Content that fits
    // gives an upper bound of 0 and stays at the left.
    const int bounded = qBound(0, offset, qMax(0, m_contentWidth - width()));
    if (bounded == m_offset)
        return;
    m_offset = bounded;
    update();
}

QSize InlineDiff::sizeHint() const
{
    // Without lines the header stands alone, without the padding around the rows.
    const int rows = m_lines.isEmpty() ? 0 : int(m_lines.size()) * rowHeight() + 2 * kRowsVerticalPadding;
    return QSize(m_contentWidth, headerHeight() + rows);
}

QSize InlineDiff::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout make the diff narrower than its rows, which then scroll;
    // the height is never given up.
    return QSize(0, sizeHint().height());
}

void InlineDiff::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A wider widget has less to scroll: with content of 900 at offset 300, growing from 600 to
    // 700 brings the offset down to 200.
    setHorizontalOffset(m_offset);
}

void InlineDiff::changeEvent(QEvent* event)
{
    // Colours are resolved against this widget at each paint and the kept layouts hold none, so a
    // repaint is enough and nothing is shaped again.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

void InlineDiff::wheelEvent(QWheelEvent* event)
{
    // Sideways only; the list around the diff scrolls up and down.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    int delta = 0;
    // Pixel deltas are used as they are when the device gives them. Angle deltas count eighths of
    // a degree, so the usual wheel notch of 120 moves the rows by 30 pixels.
    if (angle.x() != 0 || pixels.x() != 0)
        delta = pixels.x() != 0 ? pixels.x() : angle.x() / 4;
    else if (event->modifiers() & Qt::ShiftModifier)
        delta = pixels.y() != 0 ? pixels.y() : angle.y() / 4;
    // An ignored event goes on to the parent, which is how the surrounding list gets vertical
    // scrolling, and sideways scrolling too when the rows fit.
    if (delta == 0 || m_contentWidth <= width()) {
        event->ignore();
        return;
    }
    // A positive delta moves the content to the right, which means a smaller offset. The event is
    // accepted even when the offset is already at its end.
    setHorizontalOffset(m_offset - delta);
    event->accept();
}

void InlineDiff::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const Squircle::Bands bands = Squircle::bands(rect(), kRadius, event->rect());
    if (!bands.straight.isEmpty()) {
        // Between the corners the card is whole pixels: rectangles draw it as the shape would.
        p.save();
        p.setClipRect(bands.straight);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(bands.straight, Theme::codeBackground.resolve(this));
        paintContent(p, bands.straight);
        const QColor border = Theme::border.resolve(this);
        // The side borders come after the content, since row bands span the full width and would
        // cover them.
        p.fillRect(QRect(0, bands.straight.top(), 1, bands.straight.height()), border);
        p.fillRect(QRect(width() - 1, bands.straight.top(), 1, bands.straight.height()), border);
        p.restore();
    }
    for (const Squircle::Part& part : bands.corners) {
        p.save();
        p.setClipRegion(part.clip);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = Squircle::path(part.frame, kRadius);
        p.fillPath(shape, Theme::codeBackground.resolve(this));
        // This inner state ends before the border is stroked: it drops the clip to the shape and
        // brings back the antialiasing that paintContent() turns off for rows.
        p.save();
        p.setClipPath(shape, Qt::IntersectClip);
        for (const QRect& rows : part.clip)
            paintContent(p, rows);
        p.restore();
        p.fillPath(Squircle::innerStroke(part.frame, kRadius, 1), Theme::border.resolve(this));
        p.restore();
    }
}

// The two sign layouts stay, because neither the signs nor the row font change with the edit.
void InlineDiff::forgetShaped()
{
    m_shapedRows.clear();
    m_shapedPath.reset();
}

// A filled slot is returned without comparing `text` or `font`, so whoever changes either must
// reset the slot first.
const QTextLayout& InlineDiff::shaped(std::unique_ptr<QTextLayout>& slot, const QString& text, const QFont& font) const
{
    if (!slot) {
        // Shaped as QPainter::drawText(QPointF, QString) shapes: one line, each paragraph in
        // its own direction, starting at the point given, so that the kept glyphs draw the
        // same pixels.
        slot = std::make_unique<QTextLayout>(text, font);
        // AlignAbsolute keeps left meaning left for right-to-left text as well; otherwise such
        // text would be pushed to the far end of the very wide line set below.
        QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(Qt::LayoutDirectionAuto);
        slot->setTextOption(option);
        // Without the cache Qt drops most of the layout's data at endLayout() and has to work it
        // out again to draw.
        slot->setCacheEnabled(true);
        slot->beginLayout();
        QTextLine line = slot->createLine();
        if (line.isValid())
            line.setLineWidth(1e6);
        slot->endLayout();
        ++shapedCount;
    }
    return *slot;
}

void InlineDiff::paintContent(QPainter& p, const QRect& exposed) const
{
    const QColor subtle = Theme::subtle.resolve(this);
    const int header = headerHeight();
    if (exposed.top() < header) {
        p.fillRect(QRect(0, 0, width(), header), Theme::raised.resolve(this));
        const qreal box = Icons::boxForTextSize(TextStyles::pixels(TextStyle::caption));
        Icons::paint(&p, QRectF(kHorizontalPadding, (header - box) / 2, box, box), "doc.text"_sf, subtle);
        p.setPen(subtle);
        const qreal x = kHorizontalPadding + box + kHeaderSpacing;
        const QRectF textRect(x, 0, width() - x - kHorizontalPadding, header);
        // Markup in a path is drawn as it is: this is painted text, never interpreted. Placed
        // as a single left-aligned line centred in a rectangle is, and cut at its right end.
        if (!m_shapedPath) {
            // Line breaks and tabs become spaces in the drawn copy only; path() still returns the
            // text as it was given.
            QString single = m_path;
            for (QChar& c : single) {
                if (c == u'\n' || c == u'\r' || c == u'\t')
                    c = u' ';
            }
            shaped(m_shapedPath, single, m_pathFont);
        }
        if (m_shapedPath->lineCount() > 0) {
            const QTextLine line = m_shapedPath->lineAt(0);
            const QRectF bounds(textRect.x(), textRect.y() + (textRect.height() - line.height()) / 2,
                                line.naturalTextWidth(), line.height());
            // The clip is set only for a path that needs more than its rectangle.
            const bool cut = !textRect.contains(bounds);
            if (cut) {
                p.save();
                p.setClipRect(textRect, Qt::IntersectClip);
            }
            m_shapedPath->draw(&p, bounds.topLeft());
            if (cut)
                p.restore();
        }
    }

    if (!m_lines.isEmpty()) {
        const int rowH = rowHeight();
        const int rowsTop = header + kRowsVerticalPadding;
        // Only rows touching the exposed area are visited. With rows of 16 starting at 30, an area
        // from 62 to 110 gives rows (62 - 30) / 16 = 2 to (110 - 30) / 16 = 5.
        const int first = qMax(0, (exposed.top() - rowsTop) / rowH);
        const int last = qMin(int(m_lines.size()) - 1, (exposed.bottom() - rowsTop) / rowH);
        const QColor textColor = Theme::text.resolve(this);
        p.setRenderHint(QPainter::Antialiasing, false);
        // The limit lies well above what a clean-up leaves, so it doesn't run on each paint while
        // scrolling. For 4 exposed rows it starts above 4 + 256 = 260 kept rows and leaves at most
        // 4 + 128 = 132.
        if (m_shapedRows.size() > size_t(last - first + 1 + 4 * kShapedMargin)) {
            for (auto it = m_shapedRows.begin(); it != m_shapedRows.end();)
                it = it->first < first - kShapedMargin || it->first > last + kShapedMargin ? m_shapedRows.erase(it)
                                                                                          : std::next(it);
        }
        for (int i = first; i <= last; ++i) {
            const LineDiff::Line& line = m_lines.at(i);
            const QRect row = rowRect(i);
            const QColor color = line.color.resolve(this);
            if (isBanded(line)) {
                QColor band = color;
                // Scales the colour's own alpha instead of replacing it, so a colour that is
                // already translucent gives a fainter band.
                band.setAlphaF(band.alphaF() * kBandOpacity);
                p.fillRect(row, band);
            }
            const qreal top = row.top() + kRowVerticalPadding;
            // An unchanged line's sign is a space: nothing to shape or draw.
            if (isBanded(line)) {
                p.setPen(color);
                // All added rows share one layout for their sign and all removed rows another, so
                // a long edit shapes two signs at most.
                const QTextLayout& sign =
                    shaped(line.sign == u"+"_s ? m_shapedAdded : m_shapedRemoved, line.sign, m_rowFont);
                const qreal signX =
                    row.left() + kHorizontalPadding + (kSignWidth - sign.lineAt(0).horizontalAdvance()) / 2;
                sign.draw(&p, QPointF(signX, top));
            }
            if (!line.text.isEmpty()) {
                p.setPen(textColor);
                // Indexing creates an empty slot for a row not painted before, and shaped() fills
                // it. Blank lines never get here and take no slot.
                shaped(m_shapedRows[i], line.text, m_rowFont)
                    .draw(&p, QPointF(row.left() + kHorizontalPadding + kSignWidth + kSignSpacing, top));
            }
        }
    }
}
