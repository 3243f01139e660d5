#include "shared/markdown/CountedLines.h"

#include "shared/markdown/RichTextLabel.h"

#include <QFontMetricsF>
#include <QHash>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// What counting needs to know of one font, found once.
struct Figures {
    bool usable = false;
    int advance64 = 0;
    qreal lineHeight = 0;
    // Whether each ASCII character counts: the printable ones, but for those whose ink
    // reaches past their advance (where one ends a line, the layout counts that overhang in
    // the width, so its paragraph is laid out).
    std::array<bool, 128> ascii{};
    // Each character beyond ASCII asked about: whether it counts.
    QHash<char16_t, bool> characters;
};

std::optional<int> in64ths(qreal pixels)
{
    const qreal scaled = pixels * 64;
    if (std::abs(scaled - std::round(scaled)) > 1e-6)
        return std::nullopt;
    return int(std::round(scaled));
}

Figures measure(const QFont& font)
{
    Figures f;
    // Laid out as a wrapping label lays out plain text.
    RichTextLabel probe;
    probe.setWrapping(true);
    probe.setFont(font);
    QTextCharFormat format;
    format.setFont(font);
    const auto laidOut = [&](const QString& text, int width) {
        probe.setPlainText(text, format);
        probe.heightForWidth(width);
        return QSizeF(probe.document()->idealWidth(), probe.document()->size().height());
    };
    constexpr int wide = 100000;
    const QSizeF one = laidOut(u"x"_s, wide);
    const QSizeF two = laidOut(u"x\nxx"_s, wide);
    const std::optional<int> advance = in64ths(one.width());
    if (!advance || *advance <= 0 || two.width() != 2 * one.width() || two.height() != 2 * one.height())
        return f;
    f.advance64 = *advance;
    f.lineHeight = one.height();
    QString printable;
    for (char16_t c = u'!'; c <= u'~'; ++c)
        printable += QChar(c);
    printable.insert(printable.size() / 2, u' ');
    if (laidOut(printable, wide).width() != printable.size() * one.width())
        return f;
    // Lines broken inside a paragraph stand as tall as paragraphs do.
    const int fourCells = int(std::ceil(4 * one.width()));
    if (laidOut(u"xx xx xx"_s, fourCells).height() != 3 * one.height())
        return f;
    const QFontMetricsF metrics(font);
    for (char16_t c = u' '; c <= u'~'; ++c)
        f.ascii[c] = metrics.rightBearing(QChar(c)) >= 0;
    f.usable = true;
    return f;
}

Figures& figuresFor(const QFont& font)
{
    static QHash<QString, Figures> known;
    const QString key = font.key();
    auto it = known.find(key);
    if (it == known.end())
        it = known.insert(key, measure(font));
    return *it;
}

// Whether a character other than printable ASCII could be one advance wide on a line that
// runs left to right, before its font is asked.
bool plainOutsideAscii(QChar c)
{
    if (c.isSurrogate() || c.isSpace())
        return false;
    switch (c.category()) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Other:
        break;
    default:
        return false; // marks, separators, controls, format characters, private use, unassigned
    }
    switch (c.script()) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
        break;
    default:
        return false;
    }
    switch (c.direction()) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirON:
        return true;
    default:
        return false;
    }
}

// Whether a character beyond ASCII counts as one advance: one of the font itself, as wide
// as the others, that keeps its ink within its advance.
bool countable(Figures& f, const QFont& font, char16_t u)
{
    if (const auto it = f.characters.constFind(u); it != f.characters.cend())
        return *it;
    const QChar c(u);
    const QFontMetricsF metrics(font);
    const bool counts = plainOutsideAscii(c) && metrics.inFont(c)
                        && in64ths(metrics.horizontalAdvance(QString(c))) == f.advance64 && metrics.rightBearing(c) >= 0;
    f.characters.insert(u, counts);
    return counts;
}

// Below a few characters' width, a layout widens what it lays out to fit its widest
// unbreakable piece; such widths are left to it.
constexpr int kMinimumCells = 8;
constexpr int kMostAlone = 16;

} // namespace

CountedLines::~CountedLines() = default;

std::unique_ptr<CountedLines> CountedLines::make(const QString& text, const QTextCharFormat& format,
                                                 const QFont& labelFont, const QTextOption& option)
{
    const QFont font = format.font().resolve(labelFont);
    Figures& f = figuresFor(font);
    if (!f.usable)
        return nullptr;
    std::unique_ptr<CountedLines> counted(new CountedLines);
    counted->m_text = text;
    counted->m_format = format;
    counted->m_font = labelFont;
    counted->m_option = option;
    counted->m_lineHeight = f.lineHeight;
    counted->m_advance64 = f.advance64;
    counted->m_minimumWidth = kMinimumCells * f.advance64 / 64 + 1;
    Paragraph paragraph;
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.constData());
    // The characters met so far, so that a long text asks about each only once.
    QHash<char16_t, bool> seen;
    int alone = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || chars[i] == u'\n') {
            paragraph.length = i - paragraph.start;
            // Each paragraph laid out on its own costs a document of its own at each width:
            // beyond a few, one layout of the whole is cheaper.
            if (!paragraph.counted && ++alone > kMostAlone)
                return nullptr;
            counted->m_paragraphs.push_back(paragraph);
            paragraph = Paragraph();
            paragraph.start = i + 1;
            continue;
        }
        const char16_t u = chars[i];
        if (!paragraph.counted)
            continue;
        if (u < 128) {
            paragraph.counted = f.ascii[u];
            continue;
        }
        auto it = seen.constFind(u);
        if (it == seen.cend())
            it = seen.insert(u, countable(f, font, u));
        paragraph.counted = *it;
    }
    return counted;
}

QStringView CountedLines::paragraph(qsizetype index) const
{
    const Paragraph& p = m_paragraphs.at(size_t(index));
    return QStringView(m_text).mid(p.start, p.length);
}

std::optional<int> CountedLines::linesOf(const Paragraph& paragraph, int width64) const
{
    const qsizetype n = paragraph.length;
    if (qint64(n) * m_advance64 <= width64)
        return 1;
    const QStringView text = QStringView(m_text).mid(paragraph.start, n);
    if (paragraph.breaks.empty()) {
        paragraph.breaks.assign(size_t(n) + 1, false);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
        for (qsizetype at = finder.toNextBoundary(); at >= 0 && at <= n; at = finder.toNextBoundary())
            paragraph.breaks[size_t(at)] = true;
    }
    // One line from `start`, as the layout takes it: words (or, where even the first word is
    // too wide, single characters) while they fit with the spaces before them; spaces at the
    // end of a line hang past it. Where the next line starts, whether the line came out too
    // wide, or nothing where a run of spaces alone is wider than the line.
    struct Line {
        qsizetype next;
        bool tooWide;
    };
    const auto lay = [&](qsizetype start, bool anywhere) -> std::optional<Line> {
        qsizetype i = start;
        qint64 cells = 0;
        qint64 spaces = 0;
        bool filled = false;
        while (i < n) {
            if (text[i] == u' ') {
                qsizetype j = i;
                while (j < n && text[j] == u' ')
                    ++j;
                spaces += j - i;
                i = j;
                if (spaces * m_advance64 > width64)
                    return std::nullopt;
                continue;
            }
            qsizetype j = i + 1;
            if (!anywhere) {
                while (j < n && text[j] != u' ' && !paragraph.breaks[size_t(j)])
                    ++j;
            }
            if (filled && (cells + spaces + (j - i)) * m_advance64 > width64)
                break;
            cells += spaces + (j - i);
            spaces = 0;
            filled = true;
            i = j;
        }
        return Line{i, cells * m_advance64 > width64};
    };
    int lines = 0;
    qsizetype start = 0;
    do {
        std::optional<Line> line = lay(start, false);
        if (line && line->tooWide)
            line = lay(start, true);
        if (!line)
            return std::nullopt;
        start = line->next;
        ++lines;
    } while (start < n);
    return lines;
}

std::optional<qreal> CountedLines::laidOutAlone(const Paragraph& paragraph, int width) const
{
    // A document of its own each time: one laid out before keeps what it widened to.
    QTextDocument alone;
    alone.setUndoRedoEnabled(false);
    alone.setDocumentMargin(0);
    alone.setDefaultFont(m_font);
    alone.setDefaultTextOption(m_option);
    // The width first: the paragraph is then laid out once, as it goes in.
    alone.setTextWidth(width);
    QTextCursor(&alone).insertText(QStringView(m_text).mid(paragraph.start, paragraph.length).toString(), m_format);
    // A paragraph that does not fit even broken anywhere (a character's ink past the line's
    // end, a glyph wider than the line) widens the whole text's layout, every other
    // paragraph with it.
    const QSizeF size = alone.size();
    if (size.width() > width)
        return std::nullopt;
    return size.height();
}

const std::vector<qreal>* CountedLines::heights(int width) const
{
    if (width < m_minimumWidth)
        return nullptr;
    if (width == m_width)
        return m_known ? &m_heights : nullptr;
    m_width = width;
    m_known = false;
    m_heights.assign(m_paragraphs.size(), 0);
    int alone = 0;
    for (size_t i = 0; i < m_paragraphs.size(); ++i) {
        const Paragraph& p = m_paragraphs[i];
        if (const std::optional<int> lines = p.counted ? linesOf(p, width * 64) : std::nullopt) {
            m_heights[i] = qreal(*lines) * m_lineHeight;
        } else if (const std::optional<qreal> height = ++alone <= kMostAlone ? laidOutAlone(p, width) : std::nullopt) {
            m_heights[i] = *height;
        } else {
            return nullptr;
        }
    }
    m_known = true;
    return &m_heights;
}

std::optional<qreal> CountedLines::height(int width) const
{
    const std::vector<qreal>* each = heights(width);
    if (!each)
        return std::nullopt;
    qreal total = 0;
    for (const qreal h : *each)
        total += h;
    return total;
}
