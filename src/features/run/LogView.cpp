#include "features/run/LogView.h"

#include "core/appstore/AppStore.h"
#include "shared/text/Text.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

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

} // namespace

LogView::LogView(AppStore& store, QUuid workspaceId, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_store(store)
    , m_workspaceId(workspaceId)
{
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
    if (onlyCuts && kept >= 0 && log.size() >= kept && dropTop(dropped)) {
        if (log.size() > kept)
            append(QStringView(log).sliced(kept));
        m_shown = log.size();
    } else {
        showWhole(log);
    }
    m_resets = resets;
    m_cuts = cuts;
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void LogView::showWhole(const QString& log)
{
    setPlainText(QString());
    append(log);
    m_shown = log.size();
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
