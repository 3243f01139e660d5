/*
 * A scrollable diff view that paints its rows itself, selects text by dragging and shows one
 * comment box in a gap of the unified layout. A new diff, a layout switch, a resize or a change of
 * the commented row goes through relayout(), which sets the gap, then the scroll ranges, then the
 * box's place. Mouse positions arrive in viewport coordinates and become layout coordinates by
 * adding the scroll values. Hover, selection and commented row are indexes into the current
 * layout, so replacing the rows must reset or remap them.
 */
#include "features/changes/DiffTextView.h"

#include "features/changes/DiffCommentBox.h"
#include "features/changes/DiffPainter.h"
#include "shared/components/SelectionKeys.h"
#include "shared/text/Text.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Code shows its characters as typed: no ligatures ("=>" stays two characters), which
// also spares the shaping of every drawn slice.
QFont diffFont()
{
    QFont font = Fonts::mono(11.5);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

} // namespace

DiffTextView::DiffTextView(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_layout(diffFont())
    , m_box(nullptr)
    , m_scrollTimer(new QTimer(this))
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Moves must arrive without a pressed button too, or the hover button and the cursor shape
    // would not follow the mouse.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    m_scrollTimer->setInterval(50);
    connect(m_scrollTimer, &QTimer::timeout, this, &DiffTextView::autoScroll);
    // Each paint resolves its colours afresh, so a repaint is enough when the appearance changes.
    AppearanceFollower::follow(viewport(), [w = viewport()] { w->update(); });
    relayout();
}

DiffTextView::~DiffTextView() = default;

void DiffTextView::setDiff(const QString& diff, const QString& identity)
{
    const bool sameFile = identity == m_identity;
    // Reloads while an agent works mostly bring the same text: keep the selection.
    if (sameFile && diff == m_diff)
        return;
    // The row is copied before the layout's rows are replaced; afterwards its index could point at
    // another line.
    std::optional<DiffText::Row> open;
    if (m_commenting)
        open = m_layout.rows().at(*m_commenting);

    m_diff = diff;
    m_identity = identity;
    m_layout.setRows(DiffText::parse(m_diff));
    m_commenting.reset();
    // The comment follows its row by full equality, numbers included: a line whose number has
    // shifted no longer matches, and the comment closes.
    if (open && sameFile) {
        const auto& rows = m_layout.rows();
        const auto found = std::find(rows.cbegin(), rows.cend(), *open);
        if (found != rows.cend())
            m_commenting = int(found - rows.cbegin());
    }
    m_hovered.reset();
    m_selection = {};
    if (!sameFile) {
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
    }
    relayout();
    if (!m_commenting && m_box && m_box->hasFocus())
        setFocus();
}

void DiffTextView::setSplit(bool split)
{
    if (m_split == split)
        return;
    m_split = split;
    // A line is a row in one layout and a pair in the other, so the selection can't be carried
    // over. The commented row is a row index in both and stays, so its box comes back with the
    // unified layout.
    m_hovered.reset();
    m_selection = {};
    relayout();
}

void DiffTextView::setOnComment(CommentAction action)
{
    m_onComment = std::move(action);
    // Without an action nothing could take the submitted text, so an open comment closes.
    if (!m_onComment)
        m_commenting.reset();
    relayout();
}

QString DiffTextView::commentText() const { return m_box ? m_box->text() : QString(); }

DiffCommentBox* DiffTextView::box()
{
    // Its line edit loads a font at construction that no diff without a comment draws.
    if (!m_box) {
        // The viewport is the parent: it owns the box, and the box is placed in the same
        // coordinates as the painted rows.
        m_box = new DiffCommentBox(viewport());
        m_box->hide();
        connect(m_box, &DiffCommentBox::submitted, this, &DiffTextView::submitComment);
        connect(m_box, &DiffCommentBox::cancelled, this, &DiffTextView::cancelComment);
    }
    return m_box;
}

bool DiffTextView::canComment(int row) const
{
    // The range test comes before the row is read. Hunk rows and the truncation notice have no
    // line number and so take no comment.
    return m_onComment && row >= 0 && row < m_layout.rowCount()
        && DiffText::lineNumber(m_layout.rows().at(row)).has_value();
}

bool DiffTextView::showsCommentButton(int row) const
{
    return !m_split && m_hovered == row && canComment(row);
}

QRect DiffTextView::rowRect(int row) const
{
    const int width = std::max(contentSize().width(), viewport()->width());
    return QRect(-horizontalScrollBar()->value(), m_layout.rowTop(row) - verticalScrollBar()->value(), width,
                 m_layout.rowHeight(row));
}

QRect DiffTextView::commentButtonRect(int row) const
{
    const QRect r = rowRect(row);
    return QRect(r.x(), r.y(), DiffLayout::gutterWidth, r.height());
}

void DiffTextView::openComment(int row)
{
    if (!canComment(row))
        return;
    m_commenting = row;
    box()->setText({});
    // This makes the gap and widens the scroll range; without it the bar could not reach the box
    // under the last row.
    relayout();
    // Bring the whole box into view.
    const int bottom = m_layout.rowTop(row) + m_layout.rowHeight(row) + m_layout.gapHeight();
    QScrollBar* bar = verticalScrollBar();
    if (bottom > bar->value() + viewport()->height())
        bar->setValue(bottom - viewport()->height());
    // Runs second so that it wins: when row and box together are taller than the view, the row's
    // top stays visible.
    if (m_layout.rowTop(row) < bar->value())
        bar->setValue(m_layout.rowTop(row));
    m_box->setFocus();
}

void DiffTextView::cancelComment()
{
    if (!m_commenting)
        return;
    // Read before relayout(), which hides the box, since a hidden widget loses the focus.
    const bool hadFocus = m_box && m_box->isAncestorOf(QApplication::focusWidget());
    m_commenting.reset();
    relayout();
    if (hadFocus)
        setFocus();
}

void DiffTextView::submitComment()
{
    if (!m_commenting || !m_box || Text::isBlankField(m_box->text()))
        return;
    const std::optional<qint64> line = DiffText::lineNumber(m_layout.rows().at(*m_commenting));
    const QString text = Text::trimField(m_box->text());
    // The action may delete this view, so no member may be touched after the call until the guard
    // has been checked.
    QPointer<DiffTextView> self(this);
    if (line && m_onComment)
        m_onComment(*line, text);
    if (!self)
        return;
    m_box->setText({});
    // Returns early if the action has already closed the comment, for example by bringing a new
    // diff.
    cancelComment();
}

void DiffTextView::selectAll()
{
    const int lines = m_split ? int(m_layout.pairs().size()) : m_layout.rowCount();
    if (lines == 0)
        return;
    m_selection.active = true;
    m_selection.anchor = {0, 0};
    // The last pair may have no row on the selection's side; the cursor then stands at index 0 of
    // that line.
    const int lastRow = DiffSelection::rowOf(m_layout, m_split, lines - 1, m_selection.side);
    m_selection.cursor = {lines - 1, lastRow >= 0 ? m_layout.rows().at(lastRow).text.size() : 0};
    viewport()->update();
}

void DiffTextView::copy() const
{
    const QString text = selectedText();
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

DiffTextView::SplitWidths DiffTextView::splitWidths() const
{
    SplitWidths w{m_layout.leftWidth(), m_layout.rightWidth()};
    // A wide view shares its extra room between the halves, keeping the rule straight.
    const int extra = viewport()->width() - (w.left + DiffLayout::ruleWidth + w.right);
    if (extra > 0) {
        // The right half takes the odd pixel, so halves and rule fill the view exactly: 101 spare
        // pixels become 50 and 51.
        w.left += extra / 2;
        w.right += extra - extra / 2;
    }
    return w;
}

// Takes the layout's own widths and not splitWidths(), so the spare room shared out in a wide view
// never counts as something to scroll.
QSize DiffTextView::contentSize() const
{
    if (m_split) {
        const int width = m_layout.leftWidth() + DiffLayout::ruleWidth + m_layout.rightWidth();
        return {width, m_layout.splitHeight()};
    }
    return {m_layout.unifiedWidth(), m_layout.unifiedHeight()};
}

void DiffTextView::relayout()
{
    const bool boxShown = !m_split && m_commenting.has_value();
    if (boxShown) {
        // box() creates the box when needed, which is what allows the direct use of m_box on the
        // next line.
        box()->setLine(DiffText::lineNumber(m_layout.rows().at(*m_commenting)).value_or(0));
        m_layout.setGap(*m_commenting, m_box->sizeHint().height());
    } else {
        m_layout.setGap(-1, 0);
    }
    // Read only after the gap is set, as the scroll ranges have to cover the comment box too.
    const QSize content = contentSize();
    const QSize view = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // Content 900 wide in a view of 600 gives a maximum of 300; content that fits gives 0.
    h->setRange(0, std::max(0, content.width() - view.width()));
    h->setPageStep(view.width());
    v->setRange(0, std::max(0, content.height() - view.height()));
    v->setPageStep(view.height());
    // Without rows nothing scrolls, and the font stays unmeasured.
    if (m_layout.rowCount() > 0) {
        h->setSingleStep(int(m_layout.advance() * 4));
        v->setSingleStep(m_layout.lineHeight() * 3);
    }
    // Comes after the ranges, because narrowing a range can move the scroll value that the box's
    // position is computed from.
    placeBox();
    viewport()->update();
}

void DiffTextView::placeBox()
{
    if (m_split || !m_commenting) {
        if (m_box)
            m_box->hide();
        return;
    }
    const int row = *m_commenting;
    const int top = m_layout.rowTop(row) + m_layout.rowHeight(row) - verticalScrollBar()->value();
    // The box stays in view when the diff is scrolled sideways.
    box()->setGeometry(0, top, viewport()->width(), m_layout.gapHeight());
    m_box->show();
}

void DiffTextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void DiffTextView::scrollContentsBy(int, int)
{
    // The box is a child widget and does not move with the painted rows, so each scroll step
    // places it again.
    placeBox();
    viewport()->update();
}

void DiffTextView::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    const DiffPainter painter(m_layout, m_selection, this);
    p.fillRect(event->rect(), painter.background());
    // Positions and widths were measured with the layout's font and fit only text drawn in it.
    p.setFont(m_layout.font());
    DiffPainter::Frame frame;
    frame.scroll = {horizontalScrollBar()->value(), verticalScrollBar()->value()};
    if (m_split) {
        const SplitWidths w = splitWidths();
        frame.leftWidth = w.left;
        frame.rightWidth = w.right;
        painter.paintSplit(p, frame, event->rect());
    } else {
        frame.rowWidth = std::max(contentSize().width(), viewport()->width());
        frame.buttonRow = m_hovered && showsCommentButton(*m_hovered) ? *m_hovered : -1;
        painter.paintUnified(p, frame, event->rect());
    }
}

void DiffTextView::setHovered(std::optional<int> row)
{
    if (m_hovered == row)
        return;
    // Only the gutters of the two rows change.
    if (m_hovered && *m_hovered < m_layout.rowCount())
        viewport()->update(commentButtonRect(*m_hovered));
    m_hovered = row;
    if (m_hovered)
        viewport()->update(commentButtonRect(*m_hovered));
}

std::optional<DiffSelection::Side> DiffTextView::textSideAt(const QPoint& pos) const
{
    const int x = pos.x() + horizontalScrollBar()->value();
    // The sign column counts as text, so a drag may begin a little left of the first character.
    // The side has no effect on unified rows; right merely stands for "over the text".
    if (!m_split)
        return x >= DiffLayout::unifiedTextX - DiffLayout::signWidth ? std::optional(DiffSelection::Side::right)
                                                                   : std::nullopt;
    const SplitWidths w = splitWidths();
    if (x >= DiffLayout::numberWidth && x < w.left)
        return DiffSelection::Side::left;
    if (x >= w.left + DiffLayout::ruleWidth + DiffLayout::numberWidth)
        return DiffSelection::Side::right;
    // Left over are the number columns and the rule, where no selection starts.
    return std::nullopt;
}

DiffSelection::Point DiffTextView::pointAt(const QPoint& pos, DiffSelection::Side side) const
{
    const int lines = m_split ? int(m_layout.pairs().size()) : m_layout.rowCount();
    const int y = pos.y() + verticalScrollBar()->value();
    const int x = pos.x() + horizontalScrollBar()->value();
    if (lines == 0)
        return {};
    const int firstTop = m_split ? m_layout.pairTop(0) : m_layout.rowTop(0);
    // A drag may leave the text at either end: above the first line it reaches the very start,
    // past the last line that line's end.
    if (y < firstTop)
        return {0, 0};
    int line = m_layout.firstLineEndingAfter(y, m_split);
    if (line >= lines) {
        const int row = DiffSelection::rowOf(m_layout, m_split, lines - 1, side);
        return {lines - 1, row >= 0 ? m_layout.rows().at(row).text.size() : 0};
    }
    const int row = DiffSelection::rowOf(m_layout, m_split, line, side);
    // An empty half has no characters, so 0 is its only index; copying skips such a line.
    if (row < 0)
        return {line, 0};
    // Inside the comment box's gap the point is the end of the row above it.
    if (!m_split && y < m_layout.rowTop(line) && line > 0)
        return {line - 1, m_layout.rows().at(line - 1).text.size()};
    const int textX = !m_split ? DiffLayout::unifiedTextX
                    : side == DiffSelection::Side::left
                        ? DiffLayout::halfTextX
                        : splitWidths().left + DiffLayout::ruleWidth + DiffLayout::halfTextX;
    // The point keeps the line, while the measuring needs the row: in the split layout the two
    // differ.
    return {line, m_layout.indexAt(row, x - textX)};
}

bool DiffTextView::viewportEvent(QEvent* event)
{
    // No move event follows once the mouse is outside, so without this the button would stay
    // painted.
    if (event->type() == QEvent::Leave)
        setHovered(std::nullopt);
    return QAbstractScrollArea::viewportEvent(event);
}

void DiffTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    // Tested before the selection is reset, so opening a comment keeps the selected text.
    if (!m_split) {
        const int row = m_layout.rowAt(pos.y() + verticalScrollBar()->value());
        if (row >= 0 && showsCommentButton(row) && commentButtonRect(row).contains(pos)) {
            openComment(row);
            return;
        }
    }
    const auto side = textSideAt(pos);
    m_selection = {};
    if (side) {
        m_selection.side = *side;
        // With both ends equal the selection counts as empty until the drag reaches another
        // character, so a plain click only clears the old one.
        m_selection.anchor = m_selection.cursor = pointAt(pos, *side);
        m_selection.active = true;
        m_dragging = true;
        m_dragPos = pos;
    }
    viewport()->update();
}

void DiffTextView::dragTo(const QPoint& pos)
{
    // Kept for the timer, which goes on scrolling while the mouse rests outside the view and sends
    // no moves.
    m_dragPos = pos;
    m_selection.cursor = pointAt(pos, m_selection.side);
    viewport()->update();
    const bool outside = pos.y() < 0 || pos.y() >= viewport()->height() || pos.x() < 0
                      || pos.x() >= viewport()->width();
    // A running timer is left alone: starting it again would restart its interval, and steady
    // mouse moves would keep putting off the scroll.
    if (outside && !m_scrollTimer->isActive())
        m_scrollTimer->start();
    else if (!outside)
        m_scrollTimer->stop();
}

void DiffTextView::autoScroll()
{
    if (!m_dragging) {
        m_scrollTimer->stop();
        return;
    }
    // The further outside, the larger the step: in a view 400 high, y = -7 moves by -7, y = 399 by
    // 0 and y = 405 by 6 at each tick.
    auto step = [](int at, int size) { return at < 0 ? at : at >= size ? at - size + 1 : 0; };
    verticalScrollBar()->setValue(verticalScrollBar()->value() + step(m_dragPos.y(), viewport()->height()));
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + step(m_dragPos.x(), viewport()->width()));
    // The mouse may have stayed still, but the text beneath it has moved, so the cursor's point is
    // found anew.
    m_selection.cursor = pointAt(m_dragPos, m_selection.side);
    viewport()->update();
}

void DiffTextView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        dragTo(pos);
        return;
    }
    if (m_split) {
        viewport()->setCursor(textSideAt(pos) ? Qt::IBeamCursor : Qt::ArrowCursor);
        return;
    }
    const int row = m_layout.rowAt(pos.y() + verticalScrollBar()->value());
    // Must run before showsCommentButton(), which reads the hovered row; the other way round the
    // pointing hand would come one move late.
    setHovered(row >= 0 ? std::optional(row) : std::nullopt);
    const bool onButton = row >= 0 && showsCommentButton(row) && commentButtonRect(row).contains(pos);
    viewport()->setCursor(onButton ? Qt::PointingHandCursor : textSideAt(pos) ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void DiffTextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    if (m_dragging) {
        m_dragging = false;
        m_scrollTimer->stop();
        // A click without a drag goes back to the default state, side included.
        if (m_selection.isEmpty())
            m_selection = {};
        viewport()->update();
    }
}

bool DiffTextView::event(QEvent* event)
{
    if (SelectionKeys::claim(event))
        return true;
    return QAbstractScrollArea::event(event);
}

void DiffTextView::keyPressEvent(QKeyEvent* event)
{
    // Keys that are not taken here go on to the base class, which scrolls with the arrow and page
    // keys.
    if (!SelectionKeys::press(event, [this] { copy(); }, [this] { selectAll(); }))
        QAbstractScrollArea::keyPressEvent(event);
}
