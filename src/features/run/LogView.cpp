#include "features/run/LogView.h"

#include "core/appstore/AppStore.h"
#include "shared/text/Text.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Each block but the first records in its user state the break before it: the character
// that made it, crLf for the pair, or softBreak between two parts of one long line.
constexpr int softBreak = 0;
constexpr int crLf = 0x0D0A;

// What the document makes a block of when it is inserted as text.
bool isBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

QString breakText(int state)
{
    switch (state) {
    case softBreak:
        return QString();
    case crLf:
        return u"\r\n"_s;
    case -1:
        return u"\n"_s;
    default:
        return QString(QChar(char16_t(state)));
    }
}

void newBlock(QTextCursor& end, int state)
{
    // Which half of a split block keeps the old state is the document's affair.
    const int before = end.block().userState();
    end.insertBlock();
    end.block().previous().setUserState(before);
    end.block().setUserState(state);
}

// How much of `line` (longer than `room`) fits in a block with `room` characters left:
// up to a blank in the second half, where a wrap could fall anyway, else up to the last
// character that fits whole; 0 when none does.
qsizetype pieceLength(QStringView line, qsizetype room)
{
    for (qsizetype at = room; at > room / 2; --at) {
        if (line[at - 1] == u' ' || line[at - 1] == u'\t')
            return at;
    }
    return Text::CharacterCursor(line).previous(room + 1);
}

QTextBlock firstOfLine(QTextBlock block)
{
    while (block.userState() == softBreak && block.previous().isValid())
        block = block.previous();
    return block;
}

QTextBlock lastOfLine(QTextBlock block)
{
    for (QTextBlock next = block.next(); next.isValid() && next.userState() == softBreak; next = next.next())
        block = next;
    return block;
}

int endOf(const QTextBlock& block) { return block.position() + block.length() - 1; }

// What a double click takes for part of a word: all but blanks and the marks that end words.
bool inWord(QChar c)
{
    return !c.isSpace() && !QStringView(u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\").contains(c);
}

// The view read as the log it shows: its offsets count the log's characters, a line is a
// line on screen and a paragraph a line of the log, however many blocks hold it.
class LogAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LogAccessible(LogView* view)
        : QAccessibleWidget(view, QAccessible::EditableText)
    {
    }
    LogView* view() const { return static_cast<LogView*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return view()->shownText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    void selection(int index, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        const QTextCursor cursor = view()->textCursor();
        if (index != 0 || !cursor.hasSelection())
            return;
        *startOffset = int(view()->logOffset(cursor.selectionStart()));
        *endOffset = int(view()->logOffset(cursor.selectionEnd()));
    }
    int selectionCount() const override { return view()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int index) override
    {
        if (index != 0)
            return;
        QTextCursor cursor = view()->textCursor();
        cursor.clearSelection();
        view()->setTextCursor(cursor);
    }
    void setSelection(int index, int startOffset, int endOffset) override
    {
        if (index != 0)
            return;
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(view()->documentPosition(startOffset));
        cursor.setPosition(view()->documentPosition(endOffset), QTextCursor::KeepAnchor);
        view()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return int(view()->logOffset(view()->textCursor().position())); }
    void setCursorPosition(int position) override
    {
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(view()->documentPosition(position));
        view()->setTextCursor(cursor);
    }

    QString text(int startOffset, int endOffset) const override
    {
        const int count = characterCount();
        startOffset = std::clamp(startOffset, 0, count);
        endOffset = std::clamp(endOffset, startOffset, count);
        // From a block's start to a position at or past the end, since either end may fall
        // within "\r\n".
        QTextBlock first = view()->document()->findBlock(view()->documentPosition(startOffset));
        if (view()->logOffset(first.position()) > startOffset && first.previous().isValid())
            first = first.previous();
        const int to = view()->documentPosition(endOffset);
        return view()->logText(first.position(), to)
            .mid(startOffset - view()->logOffset(first.position()), endOffset - startOffset);
    }
    int characterCount() const override { return int(view()->logOffset(view()->document()->characterCount() - 1)); }

    // The three boundary reads share Qt's convention: -1 stands for the end, an offset out
    // of range gives nothing.
    bool boundaryOffset(int& offset, int* startOffset, int* endOffset) const
    {
        *startOffset = *endOffset = -1;
        if (offset == -1)
            offset = characterCount();
        return offset >= 0 && offset <= characterCount();
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset) const override
    {
        if (type != QAccessible::LineBoundary && type != QAccessible::ParagraphBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, type, startOffset, endOffset);
        if (!boundaryOffset(offset, startOffset, endOffset))
            return QString();
        std::tie(*startOffset, *endOffset) = around(offset, type);
        return text(*startOffset, *endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override
    {
        if (type != QAccessible::LineBoundary && type != QAccessible::ParagraphBoundary)
            return QAccessibleTextInterface::textBeforeOffset(offset, type, startOffset, endOffset);
        if (!boundaryOffset(offset, startOffset, endOffset))
            return QString();
        const int start = around(offset, type).first;
        if (start == 0)
            return QString();
        std::tie(*startOffset, *endOffset) = around(start - 1, type);
        return text(*startOffset, *endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override
    {
        if (type != QAccessible::LineBoundary && type != QAccessible::ParagraphBoundary)
            return QAccessibleTextInterface::textAfterOffset(offset, type, startOffset, endOffset);
        if (!boundaryOffset(offset, startOffset, endOffset))
            return QString();
        const int end = around(offset, type).second;
        if (end == characterCount())
            return QString();
        std::tie(*startOffset, *endOffset) = around(end, type);
        return text(*startOffset, *endOffset);
    }

    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= characterCount())
            return {};
        QTextCursor cursor(view()->document());
        cursor.setPosition(view()->documentPosition(offset));
        QRect r = view()->cursorRect(cursor);
        r.setWidth(QFontMetrics(view()->font()).horizontalAdvance(text(offset, offset + 1)));
        return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint at = view()->viewport()->mapFromGlobal(point);
        if (!view()->viewport()->rect().contains(at))
            return -1;
        return int(view()->logOffset(view()->cursorForPosition(at).position()));
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        // One font throughout.
        *startOffset = 0;
        *endOffset = characterCount();
        if (offset < -2 || offset > *endOffset) {
            *startOffset = *endOffset = -1;
            return QString();
        }
        const QFont font = view()->font();
        QString family = font.family();
        for (const QChar special : u"\\:,=;\""_s)
            family.replace(special, u"\\"_s + special);
        return u"font-family:\"%1\";font-size:%2pt;font-style:normal;font-weight:%3;"_s.arg(family)
            .arg(qRound(font.pointSizeF()))
            .arg(font.weight() > QFont::Normal ? u"bold"_s : u"normal"_s);
    }

private:
    // The log's range of the line on screen, or of the log line, holding `offset`, with the
    // break that ends it, so that the ranges meet.
    std::pair<int, int> around(int offset, QAccessible::TextBoundaryType type) const
    {
        const LogView* v = view();
        const QTextDocument* document = v->document();
        const int position = v->documentPosition(offset);
        int from = 0;
        int to = 0;
        QTextBlock last;
        if (type == QAccessible::ParagraphBoundary) {
            std::tie(from, to) = v->lineRange(position);
            last = document->findBlock(to);
        } else {
            last = document->findBlock(position);
            from = last.position();
            to = endOf(last);
            // Lays the block out if it has not been shown yet.
            document->documentLayout()->blockBoundingRect(last);
            const QTextLayout* layout = last.layout();
            const QTextLine line = layout ? layout->lineForTextPosition(position - from) : QTextLine();
            if (line.isValid()) {
                to = from + line.textStart() + line.textLength();
                from += line.textStart();
                if (to < endOf(last))
                    return {int(v->logOffset(from)), int(v->logOffset(to))};
                to = endOf(last);
            }
        }
        const QTextBlock next = last.next();
        return {int(v->logOffset(from)), int(next.isValid() ? v->logOffset(next.position()) : v->logOffset(to))};
    }
};

QAccessibleInterface* accessibleLogView(const QString& className, QObject* object)
{
    if (className == u"LogView" && object && object->isWidgetType())
        return new LogAccessible(static_cast<LogView*>(object));
    return nullptr;
}

} // namespace

LogView::LogView(AppStore& store, QUuid workspaceId, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_store(store)
    , m_workspaceId(workspaceId)
{
    static const bool readable = [] {
        QAccessible::installFactory(accessibleLogView);
        return true;
    }();
    Q_UNUSED(readable);
    // A change while the base was built, told to an active screen reader, made the base's
    // interface for this view.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(this); made && !dynamic_cast<LogAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setFrameShape(QFrame::NoFrame);
    setFont(Fonts::mono(11.5));
    document()->setDocumentMargin(12);
    setPlaceholderText(emptyText());
    // Undo would keep a second copy of every line.
    setUndoRedoEnabled(false);

    m_resets = m_store.runLogResets(m_workspaceId);
    m_cuts = m_store.runLogCuts(m_workspaceId);
    showWhole(m_store.runLog(m_workspaceId));

    // Started by the first change after a catch-up and left running by later ones: a change
    // per event-loop turn would otherwise lay out and paint the view once per line.
    m_catchUp.setSingleShot(true);
    m_catchUp.setInterval(catchUpMs);
    connect(&m_catchUp, &QTimer::timeout, this, &LogView::refresh);
    connect(&m_store, &AppStore::runLogsChanged, this, [this](const QUuid& id) {
        if (id == m_workspaceId && !m_catchUp.isActive())
            m_catchUp.start();
    });
    restyle();
    AppearanceFollower::follow(this, [this] { restyle(); });
}

QString LogView::emptyText() { return u"Press Run to start."_s; }

void LogView::refresh()
{
    const quint64 resets = m_store.runLogResets(m_workspaceId);
    const AppStore::RunLogCuts cuts = m_store.runLogCuts(m_workspaceId);
    // A copy that shares the store's text; it goes before the next line is appended there.
    const QString log = m_store.runLog(m_workspaceId);
    // Only cuts since the last turn: what the document shows starts that much later in the log.
    const qsizetype dropped = cuts.dropped - m_cuts.dropped;
    const bool onlyCuts = resets - m_resets == cuts.count - m_cuts.count;
    const qsizetype kept = m_shown - dropped;
    const bool tell = quietControl() && QAccessible::isActive();
    if (onlyCuts && kept >= 0 && log.size() >= kept && dropTop(dropped)) {
        if (tell && dropped > 0) {
            // As the control tells it: how much went, not what.
            QAccessibleTextRemoveEvent removed(this, 0, QString(dropped, u' '));
            QAccessible::updateAccessibility(&removed);
        }
        if (log.size() > kept) {
            append(QStringView(log).sliced(kept));
            if (tell) {
                QAccessibleTextInsertEvent inserted(this, int(kept), log.sliced(kept));
                QAccessible::updateAccessibility(&inserted);
            }
        }
        m_shown = log.size();
    } else {
        const qsizetype shown = m_shown;
        showWhole(log);
        if (tell) {
            QAccessibleTextUpdateEvent replaced(this, 0, QString(shown, u' '), log);
            QAccessible::updateAccessibility(&replaced);
        }
    }
    m_resets = resets;
    m_cuts = cuts;
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void LogView::showWhole(const QString& log)
{
    setPlainText(QString());
    m_offsetsKnown = false;
    // Setting the text joins the control to the document again.
    quietControl();
    append(log);
    m_shown = log.size();
}

bool LogView::quietControl()
{
    // The text control tells screen readers of each change of the document in its offsets,
    // with a break at each join of a long line's blocks; once it is cut off from the
    // document's changes, the view tells them in the log's own.
    for (QObject* child : children()) {
        if (child->inherits("QWidgetTextControl")
            && disconnect(document(), SIGNAL(contentsChange(int,int,int)), child, nullptr))
            m_tellsChanges = true;
    }
    return m_tellsChanges;
}

void LogView::append(QStringView text)
{
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    // One change for the layout and the view however many lines.
    end.beginEditBlock();
    qsizetype lineLength = end.block().length() - 1;
    qsizetype i = 0;
    // "\r\n" is one break even when its halves arrive apart.
    if (text.startsWith(u'\n') && lineLength == 0 && end.block() != document()->firstBlock()
        && end.block().userState() == u'\r') {
        end.block().setUserState(crLf);
        i = 1;
    }
    while (i < text.size()) {
        qsizetype lineEnd = i;
        while (lineEnd < text.size() && !isBreak(text[lineEnd]))
            ++lineEnd;
        while (i < lineEnd) {
            const QStringView rest = text.sliced(i, lineEnd - i);
            qsizetype piece = rest.size();
            if (lineLength + piece > blockChars) {
                piece = pieceLength(rest, blockChars - lineLength);
                // Nowhere to end this block: the piece starts the next one.
                if (piece == 0 && lineLength == 0)
                    piece = blockChars;
            }
            if (piece > 0) {
                end.insertText(rest.first(piece).toString());
                lineLength += piece;
                i += piece;
            }
            if (i < lineEnd) {
                newBlock(end, softBreak);
                lineLength = 0;
            }
        }
        if (lineEnd == text.size())
            break;
        int state = text[lineEnd].unicode();
        i = lineEnd + 1;
        if (state == u'\r' && i < text.size() && text[i] == u'\n') {
            state = crLf;
            ++i;
        }
        newBlock(end, state);
        lineLength = 0;
    }
    end.endEditBlock();
    // Also when only a break's kind changed ("\r" becoming "\r\n"): the offsets count it.
    m_offsetsKnown = false;
}

bool LogView::dropTop(qsizetype count)
{
    if (count <= 0)
        return true;
    qsizetype left = count;
    for (QTextBlock block = document()->firstBlock(); block.isValid();) {
        const qsizetype length = block.length() - 1;
        if (left <= length) {
            QTextCursor top(document());
            top.setPosition(int(block.position() + left), QTextCursor::KeepAnchor);
            top.removeSelectedText();
            m_offsetsKnown = false;
            return true;
        }
        const QTextBlock next = block.next();
        if (!next.isValid())
            return false;
        left -= length + breakText(next.userState()).size();
        // Within a two-character break: not a cut the store makes.
        if (left < 0)
            return false;
        block = next;
    }
    return false;
}

QString LogView::logText(int from, int to) const
{
    QString text;
    for (QTextBlock block = document()->findBlock(from); block.isValid();) {
        const int start = std::max(from, block.position()) - block.position();
        const int stop = std::min(to, block.position() + block.length() - 1) - block.position();
        if (stop > start)
            text += QStringView(block.text()).sliced(start, stop - start);
        const QTextBlock next = block.next();
        if (!next.isValid() || next.position() > to)
            break;
        text += breakText(next.userState());
        block = next;
    }
    return text;
}

const QList<qsizetype>& LogView::blockOffsets() const
{
    if (m_offsetsKnown)
        return m_blockOffsets;
    m_blockOffsets.clear();
    m_blockOffsets.reserve(document()->blockCount());
    qsizetype offset = 0;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        if (block != document()->firstBlock())
            offset += breakText(block.userState()).size();
        m_blockOffsets.append(offset);
        offset += block.length() - 1;
    }
    m_offsetsKnown = true;
    return m_blockOffsets;
}

qsizetype LogView::logOffset(int position) const
{
    position = std::clamp(position, 0, document()->characterCount() - 1);
    const QTextBlock block = document()->findBlock(position);
    return blockOffsets().value(block.blockNumber()) + (position - block.position());
}

int LogView::documentPosition(qsizetype offset) const
{
    const QList<qsizetype>& offsets = blockOffsets();
    // The first block that starts at or after the offset, unless the offset is inside the one before.
    const auto next = std::lower_bound(offsets.cbegin(), offsets.cend(), offset);
    if (next != offsets.cbegin()) {
        const QTextBlock before = document()->findBlockByNumber(int(next - offsets.cbegin() - 1));
        const qsizetype within = offset - *(next - 1);
        if (within <= before.length() - 1 && (within < before.length() - 1 || next == offsets.cend() || *next > offset))
            return before.position() + int(within);
    }
    if (next == offsets.cend())
        return document()->characterCount() - 1;
    return document()->findBlockByNumber(int(next - offsets.cbegin())).position();
}

std::pair<int, int> LogView::lineRange(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    return {firstOfLine(block).position(), endOf(lastOfLine(block))};
}

void LogView::keyPressEvent(QKeyEvent* event)
{
    const int before = textCursor().position();
    QPlainTextEdit::keyPressEvent(event);
    const bool forward = event == QKeySequence::MoveToNextChar || event == QKeySequence::SelectNextChar;
    const bool back = event == QKeySequence::MoveToPreviousChar || event == QKeySequence::SelectPreviousChar;
    if (!forward && !back)
        return;
    // A block's end and the start of the next part of its line are one place in the log: a
    // step between them passes no character, so it goes on by one.
    QTextCursor cursor = textCursor();
    const int join = forward ? cursor.position() : before;
    const QTextBlock block = document()->findBlock(join);
    if (block.userState() != softBreak || block.position() != join || !block.previous().isValid()
        || (forward ? before : cursor.position()) != join - 1)
        return;
    const bool select = event == QKeySequence::SelectNextChar || event == QKeySequence::SelectPreviousChar;
    cursor.movePosition(forward ? QTextCursor::NextCharacter : QTextCursor::PreviousCharacter,
                        select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(cursor);
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    m_afterDoubleClick = event->button() == Qt::LeftButton;
    m_selecting = m_afterDoubleClick ? Selecting::words : Selecting::characters;
    widenSelection();
}

void LogView::mousePressEvent(QMouseEvent* event)
{
    const bool afterDoubleClick = std::exchange(m_afterDoubleClick, false);
    QPlainTextEdit::mousePressEvent(event);
    // A shift click goes on by the words or lines of the click before.
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::ShiftModifier && !afterDoubleClick) {
        widenSelection();
        return;
    }
    m_selecting = Selecting::characters;
    if (!afterDoubleClick || event->button() != Qt::LeftButton)
        return;
    // A third click selects the block under the pointer and its break; its log line may be
    // several blocks.
    const QTextCursor cursor = textCursor();
    const QTextBlock block = document()->findBlock(cursor.selectionStart());
    const int blockEnd = block.next().isValid() ? block.next().position() : endOf(block);
    if (cursor.hasSelection() && cursor.selectionStart() == block.position() && cursor.selectionEnd() == blockEnd) {
        m_selecting = Selecting::lines;
        widenSelection();
    }
}

void LogView::mouseMoveEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseMoveEvent(event);
    if (event->buttons() & Qt::LeftButton)
        widenSelection();
}

void LogView::widenSelection()
{
    QTextCursor cursor = textCursor();
    if (m_selecting == Selecting::characters || !cursor.hasSelection())
        return;
    int start = cursor.selectionStart();
    int end = cursor.selectionEnd();
    if (m_selecting == Selecting::lines) {
        start = lineRange(start).first;
        const QTextBlock endBlock = document()->findBlock(end);
        // An end just past a break already ends a line; else the line goes on to its own break.
        if (end != endBlock.position() || endBlock.userState() == softBreak) {
            const QTextBlock last = lastOfLine(endBlock);
            end = last.next().isValid() ? last.next().position() : endOf(last);
        }
    } else {
        // A block of a line without blanks may end within a word.
        for (QTextBlock block = document()->findBlock(start);
             start == block.position() && block.userState() == softBreak && block.previous().isValid();) {
            const QString before = block.previous().text();
            if (before.isEmpty() || block.length() <= 1 || !inWord(before.back()) || !inWord(block.text().front()))
                break;
            block = block.previous();
            qsizetype at = before.size();
            while (at > 0 && inWord(before.at(at - 1)))
                --at;
            start = block.position() + int(at);
        }
        for (QTextBlock block = document()->findBlock(end); end == endOf(block);) {
            const QTextBlock next = block.next();
            if (!next.isValid() || next.userState() != softBreak)
                break;
            const QString after = next.text();
            if (after.isEmpty() || !inWord(document()->characterAt(end - 1)) || !inWord(after.front()))
                break;
            qsizetype at = 0;
            while (at < after.size() && inWord(after.at(at)))
                ++at;
            block = next;
            end = block.position() + int(at);
        }
    }
    const bool forward = cursor.anchor() <= cursor.position();
    const int anchor = forward ? start : end;
    const int position = forward ? end : start;
    if (cursor.anchor() == anchor && cursor.position() == position)
        return;
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    // Where the pointer is stays in view: setting the cursor would scroll to its far end.
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    setTextCursor(cursor);
    verticalScrollBar()->setValue(top);
    horizontalScrollBar()->setValue(left);
}

QMimeData* LogView::createMimeDataFromSelection() const
{
    const QTextCursor selection = textCursor();
    auto* data = new QMimeData;
    data->setText(logText(selection.selectionStart(), selection.selectionEnd()));
    return data;
}

void LogView::restyle()
{
    QPalette p = palette();
    p.setColor(QPalette::Base, Theme::codeBackground.resolve(this));
    p.setColor(QPalette::Text, Theme::text.opacity(0.9).resolve(this));
    p.setColor(QPalette::PlaceholderText, Theme::subtle.resolve(this));
    setPalette(p);
}
