#include "shared/markdown/RichTextLabel.h"

#include "platform/Launcher.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/components/SelectionKeys.h"
#include "shared/components/UiLog.h"
#include "shared/markdown/CountedLines.h"
#include "shared/markdown/InlineStyle.h"
#include "shared/theme/ThemedFormat.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextObjectInterface>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int kImageObject = QTextFormat::UserObject + 1;
constexpr int kImageProperty = QTextFormat::UserProperty + 1;
constexpr int kShiftProperty = QTextFormat::UserProperty + 2;
constexpr int kAltProperty = QTextFormat::UserProperty + 3;

// Draws images set into the text. The part above the baseline is what the line makes
// room for; the shifted part hangs into the line's descent.
class InlineImageHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    static QSizeF logicalSize(const QImage& image)
    {
        const qreal dpr = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
        return QSizeF(image.width() / dpr, image.height() / dpr);
    }

    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override
    {
        const QImage image = format.property(kImageProperty).value<QImage>();
        const qreal shift = std::clamp(format.doubleProperty(kShiftProperty), 0.0, 1.0);
        const QSizeF size = logicalSize(image);
        return QSizeF(size.width(), size.height() * (1.0 - shift));
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format) override
    {
        const QImage image = format.property(kImageProperty).value<QImage>();
        painter->drawImage(QRectF(rect.topLeft(), logicalSize(image)), image);
    }
};

} // namespace

RichTextLabel::RichTextLabel(QWidget* parent) : QWidget(parent), m_document(new QTextDocument(this))
{
    m_document->setUndoRedoEnabled(false);
    holdLayout();
    m_document->setDocumentMargin(0);
    m_document->setDefaultFont(font());
    m_document->documentLayout()->registerHandler(kImageObject, new InlineImageHandler(m_document));
    setWrapping(true);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    AppearanceFollower::follow(this, [this] { refreshThemeColors(); });
}

RichTextLabel::~RichTextLabel() = default;

void RichTextLabel::refreshThemeColors()
{
    if (ThemedFormat::refresh(m_document, this)) {
        m_shown.reset();
        update();
    }
}

// --- content ------------------------------------------------------------------------

void RichTextLabel::holdLayout() const
{
    // The document lays itself out on every edit while it has a page size; a null one makes
    // edits only mark it, so that building a text costs one layout, at the width asked first.
    if (!m_document->pageSize().isNull())
        m_document->setPageSize(QSizeF(0, 0));
}

QTextCursor RichTextLabel::endCursor() const
{
    holdLayout();
    QTextCursor c(m_document);
    c.movePosition(QTextCursor::End);
    return c;
}

void RichTextLabel::contentChanged()
{
    finishEdit();
}

void RichTextLabel::clear()
{
    holdLayout();
    m_document->clear();
    m_anchor = m_position = 0;
    finishEdit();
}

void RichTextLabel::setPlainText(const QString& text, const QTextCharFormat& format)
{
    holdLayout();
    m_document->clear();
    m_anchor = m_position = 0;
    appendText(text, format);
}

void RichTextLabel::setCountedPlainText(const QString& text, const QTextCharFormat& format)
{
    setPlainText(text, format);
    if (m_wrap && m_lineSpacing == 0 && !format.isAnchor()) {
        m_counted = CountedLines::make(text, format, m_document->defaultFont(), m_document->defaultTextOption());
        m_countedFormat = format;
    }
}

void RichTextLabel::appendText(const QString& text, const QTextCharFormat& format)
{
    QTextCursor c = endCursor();
    c.insertText(text, format);
    finishEdit();
}

void RichTextLabel::appendInline(const QList<InlineRun>& runs, const QTextCharFormat& base)
{
    QTextCursor c = endCursor();
    // One edit: outside one, every insertion looks for the cursor's place in a layout that
    // is not made yet.
    c.beginEditBlock();
    for (const InlineRun& run : runs)
        c.insertText(run.text, InlineStyle::format(run, base, this));
    c.endEditBlock();
    finishEdit();
}

void RichTextLabel::appendImage(const QImage& image, qreal baselineShift, const QString& altText,
                                const QTextCharFormat& base)
{
    QTextCharFormat f = base;
    f.setObjectType(kImageObject);
    f.setProperty(kImageProperty, image);
    f.setProperty(kShiftProperty, baselineShift);
    f.setProperty(kAltProperty, altText);
    QTextCursor c = endCursor();
    c.insertText(QString(QChar::ObjectReplacementCharacter), f);
    finishEdit();
}

void RichTextLabel::finishEdit()
{
    m_plannedSize = QSize();
    m_counted.reset();
    m_shown.reset();
    if (m_lineSpacing > 0) {
        for (QTextBlock b = m_document->begin(); b.isValid(); b = b.next()) {
            if (b.blockFormat().lineHeightType() == QTextBlockFormat::LineDistanceHeight
                && qFuzzyCompare(b.blockFormat().lineHeight(), m_lineSpacing))
                continue;
            QTextCursor c(b);
            QTextBlockFormat bf = b.blockFormat();
            bf.setLineHeight(m_lineSpacing, QTextBlockFormat::LineDistanceHeight);
            c.setBlockFormat(bf);
        }
    }
    // A block's layout drops its shaped glyphs once its lines are broken, and its first
    // paint shaped the whole text again; kept, the paint draws what the layout shaped.
    for (QTextBlock b = m_document->begin(); b.isValid(); b = b.next())
        b.layout()->setCacheEnabled(true);
    const int end = qMax(0, m_document->characterCount() - 1);
    m_anchor = qMin(m_anchor, end);
    m_position = qMin(m_position, end);
    // Laid out again on demand (a height asked, a paint), at the width wanted then.
    holdLayout();
    m_heightCache.clear();
    m_widthFree = -1;
    updateGeometry();
    update();
}

QString RichTextLabel::toPlainText() const
{
    return textBetween(0, qMax(0, m_document->characterCount() - 1));
}

// --- layout -------------------------------------------------------------------------

void RichTextLabel::setWrapping(bool wrap)
{
    m_wrap = wrap;
    holdLayout();
    QTextOption option = m_document->defaultTextOption();
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    m_document->setDefaultTextOption(option);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    finishEdit();
}

void RichTextLabel::setLineSpacing(qreal pixels)
{
    m_lineSpacing = pixels;
    finishEdit();
}

void RichTextLabel::setExpectedWidth(int width)
{
    m_expectedWidth = qMax(0, width);
}

qreal RichTextLabel::measureWidth() const
{
    if (!m_document->pageSize().isNull())
        return m_document->textWidth();
    if (m_expectedWidth > 0) {
        const QMargins m = contentsMargins();
        return qMax(1, m_expectedWidth - m.left() - m.right());
    }
    return contentsRect().width();
}

void RichTextLabel::setPlannedSize(const QSize& size)
{
    m_plannedSize = m_wrap ? QSize() : size;
    updateGeometry();
}

bool RichTextLabel::plannedOnly() const
{
    return m_plannedSize.isValid() && m_document->pageSize().isNull();
}

bool RichTextLabel::countedOnly() const
{
    return m_counted && m_document->pageSize().isNull();
}

void RichTextLabel::ensureLaidOut() const
{
    if (m_document->pageSize().isNull())
        layoutForWidth(m_wrap ? qMax(qreal(1), measureWidth()) : -1);
}

bool RichTextLabel::widthFree() const
{
    if (m_widthFree < 0) {
        bool free = !(m_document->defaultTextOption().alignment() & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify));
        for (QTextBlock b = m_document->begin(); free && b.isValid(); b = b.next()) {
            const QTextBlockFormat f = b.blockFormat();
            free = !f.hasProperty(QTextFormat::BackgroundBrush) && b.textDirection() == Qt::LeftToRight
                   && !(f.hasProperty(QTextFormat::BlockAlignment)
                        && (f.alignment() & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify)));
        }
        m_widthFree = free ? 1 : 0;
    }
    return m_widthFree == 1;
}

bool RichTextLabel::breaksAlike(qreal width) const
{
    if (m_document->pageSize().isNull())
        return false;
    if (qFuzzyCompare(m_layoutWidth, width))
        return true;
    // No line is wider than the width and none was broken for lack of room, or the width
    // is below the one laid out at: greedy breaking ends every line where it did.
    return m_layoutIdeal <= width && (width <= m_layoutWidth || !m_layoutWrapped);
}

void RichTextLabel::layoutForWidth(qreal width) const
{
    if (!m_wrap) {
        if (m_document->textWidth() != -1) {
            m_document->setTextWidth(-1);
            if (const QSize planned = std::exchange(m_plannedSize, QSize()); planned.isValid() && sizeHint() != planned)
                const_cast<RichTextLabel*>(this)->updateGeometry();
        }
        return;
    }
    if (qFuzzyCompare(m_document->textWidth(), width) && !m_document->pageSize().isNull())
        return;
    // Every layout shapes the whole text again: a width whose lines break as in the current
    // layout keeps it, where the lines also sit where they would.
    if (breaksAlike(width) && widthFree())
        return;
    m_document->setTextWidth(width);
    m_shown.reset();
    m_layoutWidth = width;
    m_layoutIdeal = m_document->idealWidth();
    m_layoutWrapped = false;
    for (QTextBlock b = m_document->begin(); !m_layoutWrapped && b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        m_layoutWrapped = layout && layout->lineCount() > 1 + int(b.text().count(QChar::LineSeparator));
    }
}

int RichTextLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int inner = qMax(1, width - m.left() - m.right());
    if (!m_wrap)
        return sizeHint().height();
    if (countedOnly()) {
        if (const std::optional<qreal> counted = m_counted->height(inner))
            return int(std::ceil(*counted)) + m.top() + m.bottom();
    }
    if (const auto it = m_heightCache.constFind(inner); it != m_heightCache.cend())
        return *it;
    // Lines that break alike stand as tall, wherever they sit.
    if (breaksAlike(inner)) {
        const int h = int(std::ceil(m_document->size().height())) + m.top() + m.bottom();
        m_heightCache.insert(inner, h);
        return h;
    }
    // The layout stays at this width: the width a height is asked for is the one the label
    // is about to be given, and going back to the old one would lay the text out twice more.
    layoutForWidth(inner);
    const int h = int(std::ceil(m_document->size().height())) + m.top() + m.bottom();
    m_heightCache.insert(inner, h);
    return h;
}

QSize RichTextLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    if (!m_wrap) {
        if (plannedOnly())
            return m_plannedSize;
        layoutForWidth(-1);
        const QSizeF s = m_document->size();
        return QSize(int(std::ceil(s.width())) + m.left() + m.right(), int(std::ceil(s.height())) + m.top() + m.bottom());
    }
    // The widest line at the width the text has (the one it is expected to get, else its own,
    // before it has one).
    ensureLaidOut();
    const qreal current = m_document->textWidth();
    const int inner = int(std::ceil(m_document->idealWidth()));
    // Where every line fits, the lines break at the same places at their widest line's width
    // as at the current one: that height needs no second layout.
    if (inner <= current && !m_heightCache.contains(qMax(1, inner)))
        m_heightCache.insert(qMax(1, inner), int(std::ceil(m_document->size().height())) + m.top() + m.bottom());
    const int ideal = inner + m.left() + m.right();
    return QSize(ideal, heightForWidth(ideal));
}

QSize RichTextLabel::minimumSizeHint() const
{
    if (!m_wrap)
        return sizeHint();
    const QMargins m = contentsMargins();
    return QSize(m.left() + m.right(), m.top() + m.bottom());
}

void RichTextLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_expectedWidth = 0;
    if (!plannedOnly() && !countedOnly())
        layoutForWidth(contentsRect().width());
}

// --- painting -----------------------------------------------------------------------

void RichTextLabel::paintCounted(QPainter& p, const QRect& exposed) const
{
    const QRect inner = contentsRect();
    const int width = qMax(1, inner.width());
    const std::vector<qreal>& heights = *m_counted->heights(width);
    const QRectF clip(exposed.translated(-inner.topLeft()));
    std::vector<qreal> tops(heights.size() + 1, 0);
    for (size_t i = 0; i < heights.size(); ++i)
        tops[i + 1] = tops[i] + heights[i];
    const qsizetype count = qsizetype(heights.size());
    const auto index = [&](auto below) {
        qsizetype low = 0;
        qsizetype high = count;
        while (low < high) {
            const qsizetype mid = (low + high) / 2;
            if (below(mid))
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    };
    const qsizetype first = index([&](qsizetype i) { return tops[size_t(i) + 1] <= clip.top(); });
    const qsizetype last = index([&](qsizetype i) { return tops[size_t(i)] < clip.bottom(); }) - 1;
    if (first >= count || last < first)
        return;
    if (!m_shown || m_shownWidth != width || first < m_shownFirst || last > m_shownLast) {
        // As many paragraphs again on either side, so that a scroll of a few lines draws what
        // is laid out already.
        const qsizetype margin = last - first + 1;
        m_shownFirst = qMax(qsizetype(0), first - margin);
        m_shownLast = qMin(count - 1, last + margin);
        m_shownWidth = width;
        // The shown paragraphs as a document of their own, made as this one was: their lines
        // break as they would in the whole, and each starts where the lines before it end.
        m_shown = std::make_unique<QTextDocument>();
        m_shown->setUndoRedoEnabled(false);
        m_shown->setDocumentMargin(0);
        m_shown->setDefaultFont(m_document->defaultFont());
        m_shown->setDefaultTextOption(m_document->defaultTextOption());
        QString text;
        for (qsizetype i = m_shownFirst; i <= m_shownLast; ++i) {
            if (i > m_shownFirst)
                text += u'\n';
            text += m_counted->paragraph(i);
        }
        QTextCursor c(m_shown.get());
        c.insertText(text, m_countedFormat);
        ThemedFormat::refresh(m_shown.get(), this);
        // Laid out once, at the width given last, keeping the glyphs it shaped for the paint.
        for (QTextBlock b = m_shown->begin(); b.isValid(); b = b.next())
            b.layout()->setCacheEnabled(true);
        m_shown->setTextWidth(width);
    }
    const qreal top = tops[size_t(m_shownFirst)];
    p.translate(inner.topLeft());
    p.translate(0, top);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette = palette();
    ctx.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    ctx.clip = clip.translated(0, -top);
    m_shown->documentLayout()->draw(&p, ctx);
}

void RichTextLabel::paintEvent(QPaintEvent* event)
{
    // Counted text draws the paragraphs in sight; a selection is drawn over the whole layout.
    if (countedOnly() && !hasSelection() && m_counted->heights(qMax(1, contentsRect().width()))) {
        QPainter p(this);
        paintCounted(p, event->rect());
        return;
    }
    layoutForWidth(contentsRect().width());
    QPainter p(this);
    const QPoint origin = contentsRect().topLeft();
    p.translate(origin);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette = palette();
    ctx.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    ctx.clip = QRectF(event->rect().translated(-origin));
    if (hasSelection()) {
        QAbstractTextDocumentLayout::Selection sel;
        sel.cursor = QTextCursor(m_document);
        sel.cursor.setPosition(m_anchor);
        sel.cursor.setPosition(m_position, QTextCursor::KeepAnchor);
        sel.format.setBackground(palette().brush(QPalette::Highlight));
        sel.format.setForeground(palette().brush(QPalette::HighlightedText));
        ctx.selections.append(sel);
    }
    m_document->documentLayout()->draw(&p, ctx);
}

bool RichTextLabel::event(QEvent* event)
{
    if (SelectionKeys::claim(event))
        return true;
    return QWidget::event(event);
}

void RichTextLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        holdLayout();
        m_document->setDefaultFont(font());
        finishEdit();
    }
    QWidget::changeEvent(event);
}

// --- selection ----------------------------------------------------------------------

QPointF RichTextLabel::toDocument(const QPoint& point) const
{
    return QPointF(point - contentsRect().topLeft());
}

int RichTextLabel::positionAt(const QPoint& point) const
{
    layoutForWidth(contentsRect().width());
    const int pos = m_document->documentLayout()->hitTest(toDocument(point), Qt::FuzzyHit);
    return pos < 0 ? 0 : pos;
}

QString RichTextLabel::linkAt(const QPoint& point) const
{
    // Counted text is plain, without links: a pointer passing over it lays nothing out.
    if (countedOnly())
        return {};
    layoutForWidth(contentsRect().width());
    return m_document->documentLayout()->anchorAt(toDocument(point));
}

QPoint RichTextLabel::pointForPosition(int position) const
{
    layoutForWidth(contentsRect().width());
    const QTextBlock block = m_document->findBlock(position);
    if (!block.isValid() || !block.layout())
        return contentsRect().topLeft();
    const QTextLayout* layout = block.layout();
    const int inBlock = position - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    if (!line.isValid())
        return contentsRect().topLeft();
    // Just inside the character's leading edge: on it for links, nearest to its start
    // for selections.
    const qreal x = line.cursorToX(inBlock) + 1;
    const QPointF blockOrigin = m_document->documentLayout()->blockBoundingRect(block).topLeft();
    const QPointF p = blockOrigin + QPointF(x, line.y() + line.height() / 2);
    return (p + QPointF(contentsRect().topLeft())).toPoint();
}

void RichTextLabel::setSelection(int anchor, int position)
{
    if (anchor == m_anchor && position == m_position)
        return;
    m_anchor = anchor;
    m_position = position;
    update();
    emit selectionChanged();
}

void RichTextLabel::select(int start, int end)
{
    const int last = qMax(0, m_document->characterCount() - 1);
    setSelection(qBound(0, start, last), qBound(0, end, last));
}

void RichTextLabel::selectAll()
{
    select(0, m_document->characterCount() - 1);
}

void RichTextLabel::clearSelection()
{
    setSelection(m_position, m_position);
}

QString RichTextLabel::selectedText() const
{
    return textBetween(qMin(m_anchor, m_position), qMax(m_anchor, m_position));
}

// Plain text of a range: images give their alternative text, line breaks are "\n".
QString RichTextLabel::textBetween(int start, int end) const
{
    if (start >= end)
        return {};
    QString out;
    for (QTextBlock b = m_document->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
        if (b.position() > start)
            out += u'\n';
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int fs = qMax(start, f.position());
            const int fe = qMin(end, f.position() + f.length());
            if (fs >= fe)
                continue;
            const QTextCharFormat format = f.charFormat();
            if (format.objectType() == kImageObject) {
                for (int i = fs; i < fe; ++i)
                    out += format.property(kAltProperty).toString();
                continue;
            }
            QString text = f.text().mid(fs - f.position(), fe - fs);
            text.replace(QChar::LineSeparator, u'\n');
            text.replace(QChar::Nbsp, u' ');
            out += text;
        }
    }
    return out;
}

void RichTextLabel::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

// --- mouse and keys -----------------------------------------------------------------

void RichTextLabel::activateLink(const QString& href)
{
    const QUrl url(href);
    emit linkActivated(url);
    if (!Launcher::isOpenableUrl(url))
        qCDebug(lcUi) << "link not opened: its scheme is not http, https or mailto";
    else if (!Launcher::shared().openUrl(url))
        qCWarning(lcUi) << "could not hand a link to the desktop";
}

void RichTextLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    m_pressedLink = linkAt(p);
    m_pressPoint = p;
    m_selecting = true;
    const int pos = positionAt(p);
    if (event->modifiers() & Qt::ShiftModifier)
        setSelection(m_anchor, pos);
    else
        setSelection(pos, pos);
}

void RichTextLabel::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        if (!m_pressedLink.isEmpty() && (p - m_pressPoint).manhattanLength() >= QApplication::startDragDistance())
            m_pressedLink.clear(); // a drag from a link selects instead of opening it
        setSelection(m_anchor, positionAt(p));
        return;
    }
    setCursor(linkAt(p).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
}

void RichTextLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_selecting = false;
    const QString link = m_pressedLink;
    m_pressedLink.clear();
    if (!link.isEmpty() && !hasSelection() && linkAt(event->position().toPoint()) == link)
        activateLink(link);
}

void RichTextLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QTextCursor c(m_document);
    c.setPosition(positionAt(event->position().toPoint()));
    c.select(QTextCursor::WordUnderCursor);
    setSelection(c.anchor(), c.position());
    m_selecting = false;
    m_pressedLink.clear();
}

void RichTextLabel::keyPressEvent(QKeyEvent* event)
{
    if (!SelectionKeys::press(event, [this] { copy(); }, [this] { selectAll(); }))
        QWidget::keyPressEvent(event);
}

void RichTextLabel::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("Copy"), this, &RichTextLabel::copy);
    copyAction->setEnabled(hasSelection());
    menu.addAction(tr("Select All"), this, &RichTextLabel::selectAll);
    menu.exec(event->globalPos());
}

void RichTextLabel::focusOutEvent(QFocusEvent* event)
{
    // One selection at a time across labels; a context menu keeps it.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        clearSelection();
    QWidget::focusOutEvent(event);
}

#include "RichTextLabel.moc"
