#include "shared/text/InlineMarkdown.h"

#include "shared/text/Autolinks.h"
#include "shared/text/HtmlEntities.h"
#include "shared/text/MarkdownChars.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

using namespace Qt::StringLiterals;
using namespace MarkdownChars;

namespace {

// Matches start exactly at the offset. The subject is valid UTF-16 (lone surrogates are
// replaced first), so the matcher need not check the whole text again on every call.
constexpr QRegularExpression::MatchOptions kAnchored =
    QRegularExpression::AnchorAtOffsetMatchOption | QRegularExpression::DontCheckSubjectStringMatchOption;

enum class NodeType : quint8 { Root, Text, Html, Code, Emph, Strong, Strike, Link, Image };

// Where a piece of text lies: in the source as written, or in one of the parser's own
// buffers for text the source does not hold as such (decoded references, code spans
// joined across lines, link targets). Buffers only grow, so a span never changes.
enum class Buffer : quint8 { Source, Text, Targets };

// The characters the scan stops at, as any of them may start something.
constexpr std::array<bool, 128> kMayStart = [] {
    std::array<bool, 128> t{};
    for (const char c : std::string_view("\\`*_~[!]<&w:"))
        t[std::size_t(c)] = true;
    return t;
}();

// The classes of the code points beside a delimiter run (other is 0), as kAsciiClass has them.
constexpr quint8 kSpace = 1, kPunct = 2;

// What a delimiter run can do, as bits.
enum Flank : quint8 { kLeft = 1, kRight = 2, kCanOpen = 4, kCanClose = 8 };

// By the classes before and after a run, and whether it is of "_", which opens and closes
// only at a word's edge.
constexpr std::array<quint8, 18> kFlanks = [] {
    std::array<quint8, 18> t{};
    for (int before = 0; before < 3; ++before) {
        for (int after = 0; after < 3; ++after) {
            const bool beforeSpace = before == kSpace, beforePunct = before == kPunct;
            const bool afterSpace = after == kSpace, afterPunct = after == kPunct;
            const bool left = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
            const bool right = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
            const int sides = (left ? kLeft : 0) | (right ? kRight : 0);
            t[std::size_t((before * 3 + after) * 2)] = quint8(sides | (left ? kCanOpen : 0) | (right ? kCanClose : 0));
            const bool opens = left && (!right || beforePunct), closes = right && (!left || afterPunct);
            t[std::size_t((before * 3 + after) * 2 + 1)]
                = quint8(sides | (opens ? kCanOpen : 0) | (closes ? kCanClose : 0));
        }
    }
    return t;
}();

// Offsets, lengths and node numbers take 32 bits, which keeps a node small; a text longer
// than kMaxLength (whose buffers could outgrow 32 bits) comes back as it is, unstyled.
using Id = qint32;
constexpr Id kNone = -1;
constexpr qsizetype kMaxLength = qsizetype(1) << 28;

struct Span {
    qint32 start;
    qint32 length;
    Buffer buffer;

    qint32 end() const { return start + length; }
    Span mid(qsizetype from, qsizetype n) const { return Span{qint32(start + from), qint32(n), buffer}; }
};

// Nodes refer to each other by their index in the parser's node array, which can then
// grow by moving without invalidating anything.
struct Node {
    Id parent;
    Id prev;
    Id next;
    Id first;
    Id last;
    // The text: offset, length and buffer. Links and images have no text of their own
    // and keep the index of their target in `start`, which keeps a node at 32 bytes.
    qint32 start;
    qint32 length;
    NodeType type;
    Buffer buffer;
    bool locked; // a delimiter or bracket: never merged with neighbouring text

    Span text() const { return Span{start, length, buffer}; }
    Id target() const { return start; }
    void setTarget(Id t) { start = t; }
    void setText(const Span& t)
    {
        start = t.start;
        length = t.length;
        buffer = t.buffer;
    }
};

struct Delimiter {
    Id node;
    Id prev;
    Id next;
    qint32 origCount;
    char16_t ch;
    bool canOpen;
    bool canClose;
};

struct Bracket {
    Id node;
    Id prevDelimiter;
    bool image;
    bool active;
    bool holdsAddresses; // no bare addresses while it may become a link's text
};

// The styles of the nodes open around a piece of text; a link's target by its index.
struct Style {
    bool emphasis = false;
    bool strong = false;
    bool strikethrough = false;
    bool code = false;
    Id target = kNone;

    bool operator==(const Style&) const = default;
};

// A piece of the finished text, and whether its run begins with it.
struct Piece {
    qint32 start;
    qint32 length;
    Buffer buffer;
    bool startsRun;
};

// The parser's working memory, kept per thread from one text to the next: a long text
// makes hundreds of thousands of nodes, and memory the allocator has just handed back to
// the system costs a page fault per 4 KB when touched again. What a text far smaller than
// the last one leaves unused is given back after it.
struct Storage {
    std::vector<Node> nodes;
    std::vector<Id> containers; // the root, emphasis, strikethrough, links and images
    std::vector<Delimiter> delimiters;
    std::vector<Bracket> brackets;
    std::vector<Span> targets;
    std::vector<Piece> pieces;
    std::vector<Style> runStyles;
    std::vector<Style> outerStyles;
    // Plain arrays rather than strings: they take hundreds of thousands of short
    // appends, which a string's checks and calls would cost more than the copies.
    std::vector<char16_t> textBuffer;
    std::vector<char16_t> targetBuffer;
    bool inUse = false;

    void clear()
    {
        nodes.clear();
        containers.clear();
        delimiters.clear();
        brackets.clear();
        targets.clear();
        pieces.clear();
        runStyles.clear();
        outerStyles.clear();
        textBuffer.clear();
        targetBuffer.clear();
    }

    // Keeps room for about as much as `used` needed, give or take a factor of eight.
    template <typename Container>
    static void trim(Container& c, std::size_t used)
    {
        if (std::size_t(c.capacity()) > 8 * used + 1024)
            Container().swap(c);
    }

    void release(std::size_t length)
    {
        trim(nodes, length);
        trim(containers, length);
        trim(delimiters, length);
        trim(brackets, length);
        trim(targets, length);
        trim(pieces, length);
        trim(runStyles, length);
        trim(outerStyles, length);
        trim(textBuffer, length);
        trim(targetBuffer, length);
        clear();
    }
};

// A parse from inside another on the same thread (none today) gets storage of its own.
class StorageLease {
public:
    StorageLease()
    {
        thread_local Storage shared;
        m_storage = shared.inUse ? &m_own : &shared;
        m_storage->inUse = true;
        m_storage->clear();
    }
    ~StorageLease() { m_storage->inUse = false; }
    StorageLease(const StorageLease&) = delete;
    StorageLease& operator=(const StorageLease&) = delete;

    Storage& operator*() const { return *m_storage; }

private:
    Storage m_own;
    Storage* m_storage;
};

class Parser {
public:
    Parser(const QString& text, Storage& storage)
        : s(text), len(text.size()), storage(storage), nodes(storage.nodes), containers(storage.containers),
          delimiters(storage.delimiters), textBuffer(storage.textBuffer), targetBuffer(storage.targetBuffer),
          targets(storage.targets), brackets(storage.brackets)
    {
        // About one node per character at most in practice; the rest is only reserved.
        nodes.reserve(std::size_t(len) + 16);
        root = make(NodeType::Root);
    }
    ~Parser() { storage.release(std::size_t(len)); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    QList<InlineRun> run()
    {
        while (pos < len)
            step();
        processEmphasis(kNone);
        // Joining text only helps to see addresses whole, and the runs join it anyway: a
        // text without "@" (written or decoded) needs neither walk.
        if (s.contains(u'@') || std::find(textBuffer.begin(), textBuffer.end(), u'@') != textBuffer.end()) {
            mergeText();
            linkMailAddresses();
        }
        QList<InlineRun> runs;
        flatten(runs);
        return runs;
    }

private:
    const QString& s;
    const char16_t* const chars = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype len;
    qsizetype pos = 0;
    Storage& storage;
    std::vector<Node>& nodes;
    std::vector<Id>& containers;
    std::vector<Delimiter>& delimiters;
    std::vector<char16_t>& textBuffer;
    std::vector<char16_t>& targetBuffer;
    std::vector<Span>& targets;
    std::vector<Bracket>& brackets;
    Id root = kNone;
    Id lastDelimiter = kNone;
    std::size_t settled = 0; // brackets below this index are closed to links and addresses
    // Brackets opened after the last "](" can never become a link: they only wait for a
    // "]" to close them as text, and keep bare addresses out meanwhile. They lie above
    // the others and are counted instead of each getting a node and an entry.
    qsizetype hopelessBrackets = 0;
    // Where the last possible ends of some constructs lie, so that an opener without
    // any closer fails at once instead of scanning to the end each time. Found at the
    // first "<", as most texts have none.
    qsizetype lastPiEnd = -1, lastCdataEnd = -1, lastGt = -1;
    bool endsFound = false;
    static constexpr qsizetype kUnknown = -2;
    qsizetype lastCloseParenthesis = kUnknown, lastLinkMiddle = kUnknown;
    // Start of the last run of backticks of each length, short runs by index.
    std::array<qsizetype, 64> lastShortBacktickRun{};
    std::map<qsizetype, qsizetype> lastLongBacktickRun;
    bool backticksScanned = false;
    // Per delimiter character: whether a run that can open has been seen, and where the
    // last run that could close begins.
    std::array<bool, 3> openerSeen{};
    std::array<qsizetype, 3> lastCloserStart{kUnknown, kUnknown, kUnknown};

    Node& N(Id i) { return nodes[std::size_t(i)]; }
    const Node& N(Id i) const { return nodes[std::size_t(i)]; }
    Delimiter& D(Id i) { return delimiters[std::size_t(i)]; }

    // --- text ---------------------------------------------------------------------

    QStringView view(const Span& t) const
    {
        const char16_t* const b = t.buffer == Buffer::Source ? chars
            : t.buffer == Buffer::Text                       ? textBuffer.data()
                                                             : targetBuffer.data();
        return QStringView(b + t.start, t.length);
    }

    static Span source(qsizetype start, qsizetype length)
    {
        return Span{qint32(start), qint32(length), Buffer::Source};
    }

    Span stored(QStringView t)
    {
        const Span span{qint32(textBuffer.size()), qint32(t.size()), Buffer::Text};
        append(textBuffer, t);
        return span;
    }

    Span storedTarget(QStringView prefix, QStringView t)
    {
        const Span span{qint32(targetBuffer.size()), qint32(prefix.size() + t.size()), Buffer::Targets};
        append(targetBuffer, prefix);
        append(targetBuffer, t);
        return span;
    }

    Id addTarget(const Span& t)
    {
        targets.push_back(t);
        return Id(targets.size() - 1);
    }

    // Appends t to a buffer; t may lie in that buffer, which may move while it grows.
    static void append(std::vector<char16_t>& b, QStringView t)
    {
        const char16_t* const from = t.utf16();
        const std::size_t n = std::size_t(t.size());
        const std::size_t old = b.size();
        const std::less<const char16_t*> before;
        if (!before(from, b.data()) && before(from, b.data() + old)) {
            const std::size_t offset = std::size_t(from - b.data());
            b.resize(old + n);
            std::copy_n(b.data() + offset, n, b.data() + old);
        } else {
            b.insert(b.end(), from, from + n);
        }
    }

    void copyToTextBuffer(const Span& t) { append(textBuffer, view(t)); }

    // Makes a text node's text the end of the text buffer, so that more can follow it
    // in place; a node moved once stays there while it grows.
    void moveToBufferEnd(Node& n)
    {
        if (n.buffer == Buffer::Text && std::size_t(n.start + n.length) == textBuffer.size())
            return;
        const qint32 start = qint32(textBuffer.size());
        copyToTextBuffer(n.text());
        n.start = start;
        n.buffer = Buffer::Text;
    }

    void joinText(Id id, const Span& piece)
    {
        Node& n = N(id);
        if (n.buffer == piece.buffer && n.start + n.length == piece.start) {
            n.length += piece.length;
            return;
        }
        moveToBufferEnd(n);
        copyToTextBuffer(piece);
        n.length += piece.length;
    }

    Id mergeableLast() const
    {
        const Id last = N(root).last;
        return last != kNone && N(last).type == NodeType::Text && !N(last).locked ? last : kNone;
    }

    void appendText(const Span& piece)
    {
        if (piece.length == 0)
            return;
        if (const Id last = mergeableLast(); last != kNone)
            joinText(last, piece);
        else
            appendChild(root, make(NodeType::Text, piece));
    }

    // Text the source does not hold as written (it must not lie in the text buffer).
    void appendDecoded(QStringView text)
    {
        if (text.isEmpty())
            return;
        if (const Id last = mergeableLast(); last != kNone) {
            moveToBufferEnd(N(last));
            append(textBuffer, text);
            N(last).length += qint32(text.size());
        } else {
            appendChild(root, make(NodeType::Text, stored(text)));
        }
    }

    // --- nodes --------------------------------------------------------------------

    Id make(NodeType type, const Span& text = Span{0, 0, Buffer::Source})
    {
        nodes.push_back(Node{kNone, kNone, kNone, kNone, kNone, text.start, text.length, type, text.buffer, false});
        const Id id = Id(nodes.size() - 1);
        if (type != NodeType::Text && type != NodeType::Html && type != NodeType::Code)
            containers.push_back(id);
        return id;
    }

    void unlink(Id id)
    {
        Node& n = N(id);
        if (n.prev != kNone)
            N(n.prev).next = n.next;
        else if (n.parent != kNone)
            N(n.parent).first = n.next;
        if (n.next != kNone)
            N(n.next).prev = n.prev;
        else if (n.parent != kNone)
            N(n.parent).last = n.prev;
        n.prev = n.next = kNone;
        n.parent = kNone;
    }

    void appendChild(Id parent, Id child)
    {
        if (N(child).parent != kNone)
            unlink(child);
        Node& p = N(parent);
        Node& c = N(child);
        c.parent = parent;
        c.prev = p.last;
        if (p.last != kNone)
            N(p.last).next = child;
        else
            p.first = child;
        p.last = child;
    }

    void insertAfter(Id anchor, Id id)
    {
        unlink(id);
        Node& a = N(anchor);
        Node& n = N(id);
        n.parent = a.parent;
        n.prev = anchor;
        n.next = a.next;
        if (a.next != kNone)
            N(a.next).prev = id;
        else if (a.parent != kNone)
            N(a.parent).last = id;
        a.next = id;
    }

    // Moves the siblings strictly between `from` and `to` into `into` (stops at the end
    // of `from`'s parent should `to` lie elsewhere).
    void moveBetween(Id from, Id to, Id into)
    {
        Id n = N(from).next;
        while (n != kNone && n != to) {
            const Id next = N(n).next;
            appendChild(into, n);
            n = next;
        }
    }

    // --- characters -----------------------------------------------------------------

    char32_t codePointBefore(qsizetype p) const
    {
        if (p <= 0)
            return U'\n';
        const QChar lo = s[p - 1];
        if (lo.isLowSurrogate() && p >= 2 && s[p - 2].isHighSurrogate())
            return QChar::surrogateToUcs4(s[p - 2], lo);
        return lo.unicode();
    }

    char32_t codePointAt(qsizetype p) const
    {
        if (p >= len)
            return U'\n';
        const QChar hi = s[p];
        if (hi.isHighSurrogate() && p + 1 < len && s[p + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(hi, s[p + 1]);
        return hi.unicode();
    }

    // --- the scan -------------------------------------------------------------------

    void step()
    {
        const QChar c = QChar(chars[pos]);
        switch (c.unicode()) {
        case '\\': return backslash();
        case '`': return codeSpan();
        case '*':
        case '_':
        case '~': return textOrDelimiters();
        case '[':
            pushBracket(false);
            return;
        case '!':
            if (pos + 1 < len && s[pos + 1] == u'[')
                return pushBracket(true);
            break;
        case ']': return closeBracket();
        case '<': return pointyBrace();
        case '&': return entity();
        case 'w':
            if (webAddress())
                return;
            break;
        case ':':
            if (schemeAddress())
                return;
            break;
        default: break;
        }
        // Plain text up to the next character that may start something.
        qsizetype end = pos + 1;
        while (end < len && !(chars[end] < kMayStart.size() && kMayStart[chars[end]]))
            ++end;
        appendText(source(pos, end - pos));
        pos = end;
    }

    static bool isDelimiterChar(char16_t c) { return c == u'*' || c == u'_' || c == u'~'; }

    // The delimiter run at pos, and when it can only be text, on through plain text and
    // the runs that can only be text, up to something else or a run that can match. A
    // text full of such runs ("*a_*a_…") would otherwise go through the scan and the node
    // list once per run. Out of line, so that the scan around it stays as small as it was.
    [[gnu::noinline]] void textOrDelimiters()
    {
        qsizetype end = pos;
        for (;;) {
            const DelimiterRun run = examineRun(end);
            if (!run.text) {
                if (end > pos) {
                    appendText(source(pos, end - pos));
                    pos = end;
                }
                addDelimiter(run);
                return;
            }
            end = run.end;
            while (end < len && !(chars[end] < kMayStart.size() && kMayStart[chars[end]]))
                ++end;
            if (end >= len || !isDelimiterChar(chars[end]))
                break;
        }
        appendText(source(pos, end - pos));
        pos = end;
    }

    void backslash()
    {
        if (pos + 1 < len && (s[pos + 1] == u'\n' || isAsciiPunct(s[pos + 1].unicode()))) {
            // An escaped character, or a hard break kept as a line break.
            appendText(source(pos + 1, 1));
            pos += 2;
        } else {
            appendText(source(pos, 1));
            pos += 1;
        }
    }

    qsizetype backtickRun(qsizetype p) const
    {
        qsizetype e = p;
        while (e < len && s[e] == u'`')
            ++e;
        return e - p;
    }

    void scanBacktickRuns()
    {
        backticksScanned = true;
        lastShortBacktickRun.fill(-1);
        for (qsizetype p = 0; p < len;) {
            if (s[p] != u'`') {
                ++p;
                continue;
            }
            const qsizetype run = backtickRun(p);
            if (run < qsizetype(lastShortBacktickRun.size()))
                lastShortBacktickRun[run] = p;
            else
                lastLongBacktickRun[run] = p;
            p += run;
        }
    }

    qsizetype lastBacktickRun(qsizetype length) const
    {
        if (length < qsizetype(lastShortBacktickRun.size()))
            return lastShortBacktickRun[length];
        const auto it = lastLongBacktickRun.find(length);
        return it == lastLongBacktickRun.end() ? -1 : it->second;
    }

    void codeSpan()
    {
        const qsizetype open = backtickRun(pos);
        if (!backticksScanned)
            scanBacktickRuns();
        if (lastBacktickRun(open) <= pos) {
            appendText(source(pos, open));
            pos += open;
            return;
        }
        qsizetype p = pos + open;
        while (p < len) {
            if (s[p] != u'`') {
                ++p;
                continue;
            }
            const qsizetype run = backtickRun(p);
            if (run == open) {
                const QStringView written(s.constData() + pos + open, p - pos - open);
                Span content = source(pos + open, written.size());
                // A plain loop: most spans are short, and the library's search costs more
                // to set up than they take to read.
                if (std::find(written.begin(), written.end(), u'\n') != written.end()) {
                    QString joined = written.toString();
                    joined.replace(u'\n', u' ');
                    content = stored(joined);
                }
                const QStringView c = view(content);
                bool allSpaces = true;
                for (QChar ch : c) {
                    if (ch != u' ') {
                        allSpaces = false;
                        break;
                    }
                }
                if (!allSpaces && c.size() >= 2 && c.front() == u' ' && c.back() == u' ')
                    content = content.mid(1, content.length - 2);
                appendChild(root, make(NodeType::Code, content));
                pos = p + run;
                return;
            }
            p += run;
        }
        appendText(source(pos, open));
        pos += open;
    }

    static quint8 classOf(char32_t c)
    {
        return c < 0x80 ? kAsciiClass[c] : isUnicodeSpace(c) ? kSpace : isUnicodePunct(c) ? kPunct : 0;
    }

    // The text's ends count as space. ASCII, most of what stands beside a delimiter,
    // takes one lookup.
    quint8 classBefore(qsizetype p) const
    {
        return p > 0 && chars[p - 1] < 0x80 ? kAsciiClass[chars[p - 1]] : classOf(codePointBefore(p));
    }

    quint8 classAt(qsizetype p) const
    {
        return p < len && chars[p] < 0x80 ? kAsciiClass[chars[p]] : classOf(codePointAt(p));
    }

    // What a run of c from p to its end e can do, by the characters around it.
    quint8 flanking(qsizetype p, qsizetype e, char16_t c) const
    {
        return kFlanks[(classBefore(p) * 3 + classAt(e)) * 2 + (c == u'_' ? 1 : 0)];
    }

    // Where the last run of c that could close begins (-1 when none), found from the end
    // at the first run of c. Any "c" there may begin a run (escapes and code spans can
    // cut a sequence), and a run reaches to the end of its sequence, so this is never
    // earlier than the last run the scan will really see close.
    qsizetype lastCloser(char16_t c)
    {
        const qsizetype last = lastCloserStart[delimiterIndex(c)];
        return last != kUnknown ? last : findLastCloser(c);
    }

    // Once per character and text, and out of line: the scan's loop stays small.
    [[gnu::noinline]] qsizetype findLastCloser(char16_t c)
    {
        qsizetype& last = lastCloserStart[delimiterIndex(c)];
        last = -1;
        qsizetype end = len;
        for (qsizetype p = len - 1; p >= 0; --p) {
            if (chars[p] != c)
                continue;
            if (p + 1 == len || chars[p + 1] != c)
                end = p + 1;
            if ((flanking(p, end, c) & kCanClose) && (c != u'~' || end - p <= 2)) {
                last = p;
                break;
            }
        }
        return last;
    }

    struct DelimiterRun {
        qsizetype end;
        quint8 flanks;
        bool text; // it can never match, and so is text at once, costing no node of its own
    };

    // The run of a delimiter character that begins at p, read once in the scan's order.
    [[gnu::always_inline]] DelimiterRun examineRun(qsizetype p)
    {
        const char16_t c = chars[p];
        qsizetype e = p;
        while (e < len && chars[e] == c)
            ++e;
        // Past the last run that could close, no run of c can match: however it flanks, it
        // is text, and what it could open no longer matters.
        if (const qsizetype last = lastCloserStart[delimiterIndex(c)]; last != kUnknown && last < p)
            return {e, 0, true};
        const quint8 f = flanking(p, e, c);
        if (c == u'~' && (e - p > 2 || !(f & (kLeft | kRight))))
            return {e, f, true};
        // A run that cannot open, with no opener of its character anywhere before it, can
        // never match. (Left out of the list, it changes no search: an opener's search never
        // stops at it, and the part of the list after a bracket is the same with it or
        // without it.)
        bool& seen = openerSeen[delimiterIndex(c)];
        const bool canOpen = f & kCanOpen;
        if (!canOpen && !seen)
            return {e, f, true};
        seen = seen || canOpen;
        // Likewise a run that cannot close, with no run of its character after it that
        // could: no search ever reaches it, as searches go back from closers.
        return {e, f, !(f & kCanClose) && lastCloser(c) < p};
    }

    // The run at pos, which can match, as a delimiter.
    void addDelimiter(const DelimiterRun& run)
    {
        const Span text = source(pos, run.end - pos);
        const char16_t c = chars[pos];
        pos = run.end;
        if (delimiters.empty()) {
            // At most one more delimiter per character left: the list never moves while it
            // grows. Reserved is not yet touched, so the bound costs no more than a count.
            delimiters.reserve(std::size_t(1 + len - pos));
        }
        const Id n = make(NodeType::Text, text);
        N(n).locked = true;
        appendChild(root, n);
        delimiters.push_back(Delimiter{n, lastDelimiter, kNone, text.length, c, bool(run.flanks & kCanOpen),
                                       bool(run.flanks & kCanClose)});
        const Id d = Id(delimiters.size() - 1);
        if (lastDelimiter != kNone)
            D(lastDelimiter).next = d;
        lastDelimiter = d;
    }

    void removeDelimiter(Id id)
    {
        Delimiter& d = D(id);
        if (d.next != kNone)
            D(d.next).prev = d.prev;
        else
            lastDelimiter = d.prev;
        if (d.prev != kNone)
            D(d.prev).next = d.next;
        d.prev = d.next = kNone;
    }

    void pushBracket(bool image)
    {
        if (lastLinkMiddle == kUnknown)
            lastLinkMiddle = s.lastIndexOf(u"]("_s);
        if (lastLinkMiddle < pos) {
            appendText(source(pos, image ? 2 : 1));
            ++hopelessBrackets;
            pos += image ? 2 : 1;
            return;
        }
        const Id n = make(NodeType::Text, source(pos, image ? 2 : 1));
        N(n).locked = true;
        appendChild(root, n);
        brackets.push_back(Bracket{n, lastDelimiter, image, true, true});
        pos += image ? 2 : 1;
    }

    qsizetype skipSpaces(qsizetype p) const
    {
        while (p < len && isAsciiSpace(s[p]))
            ++p;
        return p;
    }

    // A link destination at p: its end, or -1. [from, to) is the destination as written,
    // still with its escapes and references.
    qsizetype linkDestination(qsizetype p, qsizetype& from, qsizetype& to) const
    {
        if (p < len && s[p] == u'<') {
            qsizetype q = p + 1;
            while (q < len) {
                const QChar c = s[q];
                if (c == u'>') {
                    from = p + 1;
                    to = q;
                    return q + 1;
                }
                if (c == u'<' || c == u'\n')
                    return -1;
                if (c == u'\\' && q + 1 < len && isAsciiPunct(s[q + 1].unicode()))
                    q += 2;
                else
                    ++q;
            }
            return -1;
        }
        int depth = 0;
        qsizetype q = p;
        while (q < len) {
            const QChar c = s[q];
            if (c == u'\\' && q + 1 < len && isAsciiPunct(s[q + 1].unicode())) {
                q += 2;
                continue;
            }
            if (c == u'(') {
                if (++depth > 32)
                    return -1;
            } else if (c == u')') {
                if (depth == 0)
                    break;
                --depth;
            } else if (c.unicode() <= 0x20 || c.unicode() == 0x7F) {
                break;
            }
            ++q;
        }
        if (q >= len || depth != 0)
            return -1;
        from = p;
        to = q;
        return q;
    }

    // The target of a link written as [from, to): escapes resolved, then references.
    Span linkTarget(qsizetype from, qsizetype to)
    {
        const QStringView written(s.constData() + from, to - from);
        // Most targets are a few characters: one inline pass, not two library searches.
        if (std::none_of(written.begin(), written.end(), [](QChar c) { return c == u'\\' || c == u'&'; }))
            return source(from, to - from);
        QString unescaped;
        unescaped.reserve(written.size());
        for (qsizetype q = 0; q < written.size();) {
            if (written[q] == u'\\' && q + 1 < written.size() && isAsciiPunct(written[q + 1].unicode())) {
                unescaped += written[q + 1];
                q += 2;
            } else {
                unescaped += written[q++];
            }
        }
        return storedTarget({}, decodeEntities(unescaped));
    }

    qsizetype linkTitle(qsizetype p) const
    {
        if (p >= len)
            return -1;
        QChar close;
        switch (s[p].unicode()) {
        case '"': close = u'"'; break;
        case '\'': close = u'\''; break;
        case '(': close = u')'; break;
        default: return -1;
        }
        qsizetype q = p + 1;
        while (q < len) {
            if (s[q] == u'\\' && q + 1 < len) {
                q += 2;
                continue;
            }
            if (s[q] == close)
                return q + 1;
            if (close == u')' && s[q] == u'(')
                return -1;
            ++q;
        }
        return -1;
    }

    void closeBracket()
    {
        ++pos;
        if (hopelessBrackets > 0) {
            --hopelessBrackets;
            appendText(source(pos - 1, 1));
            return;
        }
        if (brackets.empty()) {
            appendText(source(pos - 1, 1));
            return;
        }
        const Bracket opener = brackets.back();
        if (!opener.active) {
            popBracket();
            appendText(source(pos - 1, 1));
            return;
        }
        // Only inline links: without block context there are no reference definitions.
        // An inline link ends with ")", so none can begin after the last one: with none
        // left, "](" fails at once instead of reading its destination again each time.
        if (lastCloseParenthesis == kUnknown)
            lastCloseParenthesis = s.lastIndexOf(u')');
        if (pos < len && s[pos] == u'(' && lastCloseParenthesis > pos) {
            const qsizetype destStart = skipSpaces(pos + 1);
            qsizetype from = 0, to = 0;
            const qsizetype destEnd = linkDestination(destStart, from, to);
            if (destEnd >= 0) {
                qsizetype titleStart = skipSpaces(destEnd);
                qsizetype titleEnd = titleStart;
                if (titleStart != destEnd) {
                    const qsizetype t = linkTitle(titleStart);
                    if (t >= 0)
                        titleEnd = t;
                }
                const qsizetype end = skipSpaces(titleEnd);
                if (end < len && s[end] == u')') {
                    pos = end + 1;
                    const Id link = make(opener.image ? NodeType::Image : NodeType::Link);
                    N(link).setTarget(addTarget(linkTarget(from, to)));
                    insertAfter(opener.node, link);
                    moveBetween(link, kNone, link);
                    unlink(opener.node);
                    processEmphasis(opener.prevDelimiter);
                    popBracket();
                    if (!opener.image) {
                        // Those below `settled` had this done by an earlier link already.
                        for (std::size_t i = settled; i < brackets.size(); ++i) {
                            if (!brackets[i].image)
                                brackets[i].active = false;
                            brackets[i].holdsAddresses = false;
                        }
                        settled = brackets.size();
                    }
                    return;
                }
            }
        }
        popBracket();
        appendText(source(pos - 1, 1));
    }

    void popBracket()
    {
        brackets.pop_back();
        settled = std::min(settled, brackets.size());
    }

    static QString decodeEntities(QStringView in)
    {
        if (!in.contains(u'&'))
            return in.toString();
        QString out;
        out.reserve(in.size());
        qsizetype p = 0;
        while (p < in.size()) {
            if (in[p] == u'&') {
                QString decoded;
                const qsizetype end = entityAt(in, p, decoded);
                if (end > p) {
                    out += decoded;
                    p = end;
                    continue;
                }
            }
            out += in[p++];
        }
        return out;
    }

    // An entity or numeric character reference at p of `in`: its end (p when none).
    // "&#x" and 1 to 6 hex digits, "&#" and 1 to 7 decimal digits, or "&", a letter and
    // 1 to 31 letters or digits, each closed by ";".
    static qsizetype entityAt(QStringView in, qsizetype p, QString& decoded)
    {
        const qsizetype n = in.size();
        auto runOf = [&](qsizetype from, auto accepts) {
            qsizetype e = from;
            while (e < n && accepts(in[e].unicode()))
                ++e;
            return e;
        };
        const auto isHex = [](char16_t u) {
            return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        };
        const auto isDigit = [](char16_t u) { return u >= '0' && u <= '9'; };
        const auto isAlnum = [](char16_t u) {
            return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        };
        qsizetype q = p + 1;
        if (q < n && in[q] == u'#') {
            ++q;
            const bool hex = q < n && (in[q] == u'x' || in[q] == u'X');
            if (hex)
                ++q;
            const qsizetype e = hex ? runOf(q, isHex) : runOf(q, isDigit);
            if (e == q || e - q > (hex ? 6 : 7) || e >= n || in[e] != u';')
                return p;
            bool ok = false;
            const uint code = in.mid(q, e - q).toUInt(&ok, hex ? 16 : 10);
            char32_t cp = char32_t(code);
            if (!ok || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                cp = 0xFFFD;
            decoded = QString::fromUcs4(&cp, 1);
            return e + 1;
        }
        if (q >= n || !isAsciiAlpha(in[q]))
            return p;
        const qsizetype e = runOf(q + 1, isAlnum);
        if (e - q < 2 || e - q > 32 || e >= n || in[e] != u';')
            return p;
        decoded = HtmlEntities::lookup(in.mid(q, e - q));
        if (decoded.isNull())
            return p;
        return e + 1;
    }

    void entity()
    {
        QString decoded;
        const qsizetype end = entityAt(s, pos, decoded);
        if (end > pos) {
            appendDecoded(decoded);
            pos = end;
        } else {
            appendText(source(pos, 1));
            ++pos;
        }
    }

    void pointyBrace()
    {
        static const QRegularExpression uri(u"<([A-Za-z][A-Za-z0-9.+-]{1,31}:[^<>\\x00-\\x20]*)>"_s);
        static const QRegularExpression mail(
            u"<([a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?"
            "(?:\\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*)>"_s);
        static const QRegularExpression html(
            u"<(?:"
            "[A-Za-z][A-Za-z0-9-]*"
            "(?:[ \\t\\n\\v\\f\\r]+[a-zA-Z_:][a-zA-Z0-9:._-]*"
            "(?:[ \\t\\n\\v\\f\\r]*=[ \\t\\n\\v\\f\\r]*(?:[^ \\t\\n\\v\\f\\r\"'=<>`\\x00]+|'[^']*'|\"[^\"]*\"))?)*"
            "[ \\t\\n\\v\\f\\r]*/?>"
            "|/[A-Za-z][A-Za-z0-9-]*[ \\t\\n\\v\\f\\r]*>"
            "|!---->|!--(?:-?[^\\x00>-])(?:-?[^\\x00-])*-->"
            "|\\?(?:[^?>\\x00]+|\\?[^>\\x00]|>)*?\\?>"
            "|![A-Z]+[ \\t\\n\\v\\f\\r]+[^>\\x00]*>"
            "|!\\[CDATA\\[(?:[^\\]\\x00]+|\\][^\\]\\x00]|\\]\\][^>\\x00])*?\\]\\]>"
            ")"_s);
        if (!endsFound) {
            endsFound = true;
            lastPiEnd = s.lastIndexOf(u"?>"_s);
            lastCdataEnd = s.lastIndexOf(u"]]>"_s);
            lastGt = s.lastIndexOf(u'>');
        }
        const QStringView rest = QStringView(s).mid(pos);
        if (pos > lastGt || (rest.startsWith(u"<?"_s) && pos > lastPiEnd)
            || (rest.startsWith(u"<![CDATA["_s) && pos > lastCdataEnd)) {
            appendText(source(pos, 1));
            ++pos;
            return;
        }
        const auto anchored = kAnchored;
        QRegularExpressionMatch m = uri.match(s, pos, QRegularExpression::NormalMatch, anchored);
        if (m.hasMatch()) {
            const Span written = source(m.capturedStart(1), m.capturedLength(1));
            if (view(written).contains(u'&')) {
                const QString address = decodeEntities(view(written));
                addLink(stored(address), storedTarget({}, address));
            } else {
                addLink(written, written);
            }
            pos = m.capturedEnd(0);
            return;
        }
        m = mail.match(s, pos, QRegularExpression::NormalMatch, anchored);
        if (m.hasMatch()) {
            const Span address = source(m.capturedStart(1), m.capturedLength(1));
            addLink(address, storedTarget(u"mailto:", view(address)));
            pos = m.capturedEnd(0);
            return;
        }
        m = html.match(s, pos, QRegularExpression::NormalMatch, anchored);
        if (m.hasMatch()) {
            // Raw HTML is shown as written and hides the Markdown inside it.
            appendChild(root, make(NodeType::Html, source(pos, m.capturedEnd(0) - pos)));
            pos = m.capturedEnd(0);
            return;
        }
        appendText(source(pos, 1));
        ++pos;
    }

    void addLink(const Span& text, const Span& target)
    {
        const Id link = make(NodeType::Link);
        N(link).setTarget(addTarget(target));
        appendChild(link, make(NodeType::Text, text));
        appendChild(root, link);
    }

    // --- bare addresses ----------------------------------------------------------------

    // Inside an open "[" or "![" the text may yet become a link's text: no bare addresses
    // there, until a link closes inside it.
    bool inLinkBracket() const
    {
        return hopelessBrackets > 0 || (!brackets.empty() && brackets.back().holdsAddresses);
    }

    bool webAddress()
    {
        if (inLinkBracket())
            return false;
        const qsizetype end = Autolinks::webAddressEnd(s, pos);
        if (end < 0)
            return false;
        const Span text = source(pos, end - pos);
        addLink(text, storedTarget(u"http://", view(text)));
        pos = end;
        return true;
    }

    // The scheme's letters are text already: they leave the last text node for the link.
    bool schemeAddress()
    {
        if (inLinkBracket())
            return false;
        const std::optional<Autolinks::SchemeAddress> found = Autolinks::schemeAddressAt(s, pos);
        if (!found)
            return false;
        const qsizetype rewind = pos - found->start;
        const Id last = N(root).last;
        if (last == kNone || N(last).type != NodeType::Text || N(last).locked
            || !view(N(last).text()).endsWith(QStringView(s).mid(found->start, rewind)))
            return false;
        N(last).length -= qint32(rewind);
        if (N(last).length == 0)
            unlink(last);
        const Span text = source(found->start, found->end - found->start);
        addLink(text, text);
        pos = found->end;
        return true;
    }

    // Left-over delimiters and brackets are plain text now: joined with their neighbours,
    // an address across them is seen whole. Every node with children, in any order: the
    // walks here never recurse, because nesting depth is the input's to choose.
    void mergeText()
    {
        for (const Id parent : containers) {
            for (Id n = N(parent).first; n != kNone;) {
                const Id next = N(n).next;
                if (N(n).type == NodeType::Text && next != kNone && N(next).type == NodeType::Text) {
                    joinText(n, N(next).text());
                    unlink(next);
                    continue;
                }
                n = next;
            }
        }
    }

    static bool isLink(const Node& n) { return n.type == NodeType::Link || n.type == NodeType::Image; }

    // Mail addresses in the finished text (outside links) become mailto links.
    void linkMailAddresses()
    {
        Id parent = root;
        Id n = N(root).first;
        int linkDepth = 0;
        for (;;) {
            if (n == kNone) {
                if (parent == root)
                    return;
                if (isLink(N(parent)))
                    --linkDepth;
                n = N(parent).next;
                parent = N(parent).parent;
                continue;
            }
            if (N(n).type == NodeType::Text) {
                // What the split adds after the node is done already.
                const Id next = N(n).next;
                if (linkDepth == 0)
                    linkMailAddressesIn(n);
                n = next;
            } else if (N(n).first != kNone) {
                if (isLink(N(n)))
                    ++linkDepth;
                parent = n;
                n = N(n).first;
            } else {
                n = N(n).next;
            }
        }
    }

    // Splits one text node around the addresses in it, in one pass over its text. The
    // pieces are parts of the node's span; only the targets that gain "mailto:" are
    // written anew, into the targets' own buffer, so the text viewed here stays put.
    void linkMailAddressesIn(Id textNode)
    {
        const Span whole = N(textNode).text();
        const QStringView t = view(whole);
        Id tail = textNode; // the node the next piece goes after
        qsizetype kept = 0;    // where the text not yet put into a node begins
        while (const std::optional<Autolinks::MailAddress> found = Autolinks::nextMailAddress(t, kept)) {
            const qsizetype start = found->start, end = found->end;
            const Span address = whole.mid(start, end - start);
            if (tail == textNode) {
                N(textNode).setText(whole.mid(0, start));
            } else if (start > kept) {
                const Id before = make(NodeType::Text, whole.mid(kept, start - kept));
                insertAfter(tail, before);
                tail = before;
            }
            const Id link = make(NodeType::Link);
            N(link).setTarget(addTarget(found->needsMailto ? storedTarget(u"mailto:", view(address)) : address));
            appendChild(link, make(NodeType::Text, address));
            insertAfter(tail, link);
            tail = link;
            kept = end;
        }
        if (tail == textNode)
            return;
        if (kept < t.size())
            insertAfter(tail, make(NodeType::Text, whole.mid(kept, t.size() - kept)));
        if (N(textNode).length == 0)
            unlink(textNode);
    }

    // --- emphasis --------------------------------------------------------------------

    static int delimiterIndex(char16_t c) { return c == u'*' ? 0 : c == u'_' ? 1 : 2; }

    void processEmphasis(Id bottom)
    {
        // Lower bounds for the search of an opener, per delimiter character, closer
        // length modulo 3 and whether the closer could open.
        std::array<Id, 3 * 3 * 2> openersBottom;
        openersBottom.fill(bottom);
        Id closer = lastDelimiter == bottom ? kNone : lastDelimiter;
        while (closer != kNone && D(closer).prev != kNone && D(closer).prev != bottom)
            closer = D(closer).prev;
        while (closer != kNone) {
            const Delimiter& c = D(closer);
            if (!c.canClose) {
                closer = c.next;
                continue;
            }
            const std::size_t key = (delimiterIndex(c.ch) * 3 + c.origCount % 3) * 2 + (c.canOpen ? 1 : 0);
            const Id limit = openersBottom[key];
            Id opener = c.prev;
            bool found = false;
            while (opener != kNone && opener != bottom && opener != limit) {
                const Delimiter& o = D(opener);
                if (o.canOpen && o.ch == c.ch) {
                    const bool oddMatch = (c.canOpen || o.canClose) && c.origCount % 3 != 0
                        && (o.origCount + c.origCount) % 3 == 0;
                    if (!oddMatch) {
                        found = true;
                        break;
                    }
                }
                opener = o.prev;
            }
            if (found) {
                closer = c.ch == u'~' ? insertStrike(opener, closer) : insertEmphasis(opener, closer);
            } else {
                const Id old = closer;
                closer = c.next;
                openersBottom[key] = D(old).prev;
                if (!D(old).canOpen)
                    removeDelimiter(old);
            }
        }
        while (lastDelimiter != kNone && lastDelimiter != bottom)
            removeDelimiter(lastDelimiter);
    }

    void removeBetween(Id opener, Id closer)
    {
        Id d = D(closer).prev;
        while (d != kNone && d != opener) {
            const Id prev = D(d).prev;
            removeDelimiter(d);
            d = prev;
        }
    }

    Id insertEmphasis(Id opener, Id closer)
    {
        const Id on = D(opener).node;
        const Id cn = D(closer).node;
        const int use = (N(on).length >= 2 && N(cn).length >= 2) ? 2 : 1;
        N(on).length -= use;
        N(cn).start += use;
        N(cn).length -= use;
        const Id emph = make(use == 2 ? NodeType::Strong : NodeType::Emph);
        insertAfter(on, emph);
        moveBetween(emph, cn, emph);
        removeBetween(opener, closer);
        if (N(on).length == 0) {
            unlink(on);
            removeDelimiter(opener);
        }
        if (N(cn).length == 0) {
            unlink(cn);
            const Id next = D(closer).next;
            removeDelimiter(closer);
            return next;
        }
        return closer;
    }

    Id insertStrike(Id opener, Id closer)
    {
        const Id next = D(closer).next;
        const Id on = D(opener).node;
        const Id cn = D(closer).node;
        if (N(on).length == N(cn).length) {
            const Id strike = make(NodeType::Strike);
            insertAfter(on, strike);
            moveBetween(strike, cn, strike);
            unlink(on);
            unlink(cn);
            removeBetween(opener, closer);
        }
        removeDelimiter(closer);
        removeDelimiter(opener);
        return next;
    }

    // --- output ------------------------------------------------------------------------

    bool sameStyle(const Style& a, const Style& b) const
    {
        if (a == b)
            return true;
        if (a.emphasis != b.emphasis || a.strong != b.strong || a.strikethrough != b.strikethrough || a.code != b.code
            || a.target < 0 || b.target < 0)
            return false;
        return sameText(view(targets[a.target]), view(targets[b.target]));
    }

    // Targets are short, and the library's comparison costs more to call than they take.
    static bool sameText(QStringView a, QStringView b)
    {
        return a.size() == b.size() && std::equal(a.utf16(), a.utf16() + a.size(), b.utf16());
    }

    // Depth first, keeping the styles of the nodes open around the current one: lists
    // every piece of text in order, marking where a piece's style differs from the last
    // one's, so that the runs are known before any is made.
    void collectPieces() const
    {
        std::vector<Piece>& pieces = storage.pieces;
        std::vector<Style>& runStyles = storage.runStyles;
        std::vector<Style>& outer = storage.outerStyles;
        // At most a piece and a run per node; reserved, the lists never copy themselves
        // into fresh memory as they grow on a long text.
        pieces.reserve(nodes.size());
        runStyles.reserve(nodes.size());
        Style style;
        const auto add = [&](const Node& node, const Style& pieceStyle) __attribute__((always_inline)) {
            if (node.length == 0)
                return;
            const bool startsRun = runStyles.empty() || !sameStyle(runStyles.back(), pieceStyle);
            if (startsRun)
                runStyles.push_back(pieceStyle);
            pieces.push_back(Piece{node.start, node.length, node.buffer, startsRun});
        };
        Id parent = root;
        Id n = N(root).first;
        for (;;) {
            if (n == kNone) {
                if (parent == root)
                    return;
                style = outer.back();
                outer.pop_back();
                n = N(parent).next;
                parent = N(parent).parent;
                continue;
            }
            const Node& node = N(n);
            switch (node.type) {
            case NodeType::Text:
            case NodeType::Html:
                add(node, style);
                n = node.next;
                continue;
            case NodeType::Code: {
                Style code = style;
                code.code = true;
                add(node, code);
                n = node.next;
                continue;
            }
            default: break;
            }
            if (node.first == kNone) {
                n = node.next;
                continue;
            }
            outer.push_back(style);
            switch (node.type) {
            case NodeType::Emph: style.emphasis = true; break;
            case NodeType::Strong: style.strong = true; break;
            case NodeType::Strike: style.strikethrough = true; break;
            case NodeType::Link: style.target = node.target(); break;
            default: break; // an image is shown as its description
            }
            parent = n;
            n = node.first;
        }
    }

    // Text of one style goes onto one run; a run's target is made once, when the run
    // begins. The runs' texts are slices of one string, each followed by a null as a
    // string of its own would be: a long text makes hundreds of thousands of runs, and an
    // allocation each costs more than the parse. A slice is an ordinary implicitly shared
    // string: changing one copies it first, as long as any other slice lives.
    void flatten(QList<InlineRun>& runs) const
    {
        collectPieces();
        const std::vector<Piece>& pieces = storage.pieces;
        const std::vector<Style>& runStyles = storage.runStyles;
        const qsizetype count = qsizetype(runStyles.size());
        if (count == 0)
            return;
        qsizetype characters = 0;
        for (const Piece& piece : pieces)
            characters += piece.length;
        // The list and the texts are made once at their size and written in place:
        // appending piece by piece costs more than the parse.
        QString pool(characters + count - 1, Qt::Uninitialized);
        char16_t* const data = pool.data_ptr().data();
        QTypedArrayData<char16_t>* const header = pool.data_ptr().d_ptr();
        // Each run holds one reference to the pool, taken here at once.
        header->ref_.fetchAndAddRelaxed(int(count));
        // Reserved at its exact size first: growing would round a large list up to a size
        // the allocator maps afresh for every text instead of keeping it once freed.
        runs.reserve(count);
        runs.resize(count);
        InlineRun* const first = runs.data();
        qsizetype index = -1;
        char16_t* out = data;
        char16_t* runStart = data;
        QString lastTarget;
        const auto endRun = [&] {
            first[index].text = QString(QString::DataPointer(header, runStart, out - runStart));
            *out++ = u'\0';
            runStart = out;
        };
        for (const Piece& piece : pieces) {
            if (piece.startsRun) {
                if (index >= 0)
                    endRun();
                const Style& style = runStyles[std::size_t(++index)];
                InlineRun& run = first[index];
                run.emphasis = style.emphasis;
                run.strong = style.strong;
                run.strikethrough = style.strikethrough;
                run.code = style.code;
                if (style.target >= 0) {
                    // Runs of one link, and links to one place, share their target's string.
                    const QStringView target = view(targets[style.target]);
                    if (lastTarget.isNull() || !sameText(target, lastTarget))
                        lastTarget = target.toString();
                    run.link = lastTarget;
                }
            }
            const QStringView text = view(Span{piece.start, piece.length, piece.buffer});
            std::copy(text.utf16(), text.utf16() + text.size(), out);
            out += text.size();
        }
        endRun();
        Q_ASSERT(index == count - 1 && out == data + pool.size() + 1);
    }
};

// Where the first block of 64 characters that holds a surrogate begins (the length when
// none does): whole blocks are tested without a branch per character.
qsizetype firstSurrogateBlock(QStringView text)
{
    constexpr qsizetype kBlock = 64;
    const char16_t* const data = text.utf16();
    const qsizetype n = text.size();
    qsizetype b = 0;
    for (; b + kBlock <= n; b += kBlock) {
        // Written so that the compiler tests many characters per instruction.
        char16_t any = 0;
        const char16_t* const block = data + b;
        for (int i = 0; i < kBlock; ++i)
            any |= (block[i] & 0xF800) == 0xD800 ? 0xFFFF : 0;
        if (any)
            return b;
    }
    return b;
}

} // namespace

QList<InlineRun> InlineMarkdown::parse(const QString& text)
{
    if (text.size() > kMaxLength) {
        InlineRun plain;
        plain.text = text;
        return {plain};
    }
    // Lone surrogates become replacement characters; a text without any is not copied.
    // Most texts hold no surrogate at all, which a branch-free pass finds at once.
    qsizetype i = firstSurrogateBlock(text);
    for (; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            break;
    }
    const StorageLease storage;
    if (i >= text.size())
        return Parser(text, *storage).run();
    QString valid = text;
    for (; i < valid.size(); ++i) {
        if (valid[i].isHighSurrogate() && i + 1 < valid.size() && valid[i + 1].isLowSurrogate())
            ++i;
        else if (valid[i].isSurrogate())
            valid[i] = QChar::ReplacementCharacter;
    }
    return Parser(valid, *storage).run();
}
