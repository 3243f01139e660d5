#include "shared/text/InlineMarkdown.h"

#include "shared/text/HtmlEntities.h"

#include <QRegularExpression>

#include <deque>
#include <map>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Matches start exactly at the offset. The subject is valid UTF-16 (lone surrogates are
// replaced first), so the matcher need not check the whole text again on every call.
constexpr QRegularExpression::MatchOptions kAnchored =
    QRegularExpression::AnchorAtOffsetMatchOption | QRegularExpression::DontCheckSubjectStringMatchOption;

enum class NodeType { Root, Text, Html, Code, Emph, Strong, Strike, Link, Image };

struct Node {
    NodeType type = NodeType::Text;
    QString text;
    QString url;
    bool locked = false; // a delimiter or bracket: never merged with neighbouring text
    Node* parent = nullptr;
    Node* prev = nullptr;
    Node* next = nullptr;
    Node* first = nullptr;
    Node* last = nullptr;
};

struct Delimiter {
    Node* node = nullptr;
    QChar ch;
    int origCount = 0;
    bool canOpen = false;
    bool canClose = false;
    Delimiter* prev = nullptr;
    Delimiter* next = nullptr;
};

struct Bracket {
    Node* node = nullptr;
    bool image = false;
    bool active = true;
    bool holdsAddresses = true; // no bare addresses while it may become a link's text
    Delimiter* prevDelimiter = nullptr;
};

bool isAsciiPunct(char32_t c)
{
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

bool isUnicodeSpace(char32_t c)
{
    return c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || QChar::category(c) == QChar::Separator_Space;
}

bool isUnicodePunct(char32_t c)
{
    if (c < 0x80)
        return isAsciiPunct(c);
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

bool isAsciiSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r';
}

bool isAsciiAlpha(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isAsciiAlnum(QChar c)
{
    return isAsciiAlpha(c) || (c.unicode() >= '0' && c.unicode() <= '9');
}

bool isHostChar(QChar c)
{
    const char32_t u = c.unicode();
    return c.isSurrogate() || (!isUnicodeSpace(u) && !isUnicodePunct(u));
}

class Parser {
public:
    explicit Parser(const QString& text) : s(text), len(text.size())
    {
        root = make(NodeType::Root);
        lastPiEnd = s.lastIndexOf(u"?>"_s);
        lastCdataEnd = s.lastIndexOf(u"]]>"_s);
        lastGt = s.lastIndexOf(u'>');
    }

    QList<InlineRun> run()
    {
        while (pos < len)
            step();
        processEmphasis(nullptr);
        mergeText();
        linkMailAddresses();
        QList<InlineRun> runs;
        flatten(runs);
        return runs;
    }

private:
    const QString& s;
    const qsizetype len;
    qsizetype pos = 0;
    std::deque<Node> nodes;
    std::deque<Delimiter> delimiterStore;
    Node* root = nullptr;
    Delimiter* lastDelimiter = nullptr;
    std::vector<Bracket> brackets;
    std::size_t settled = 0; // brackets below this index are closed to links and addresses
    // Where the last possible ends of some constructs lie, so that an opener without
    // any closer fails at once instead of scanning to the end each time.
    qsizetype lastPiEnd = -1, lastCdataEnd = -1, lastGt = -1;
    std::map<qsizetype, qsizetype> lastBacktickRun; // run length -> start of its last run
    bool backticksScanned = false;

    // --- nodes --------------------------------------------------------------------

    Node* make(NodeType type, const QString& text = {})
    {
        nodes.push_back(Node{});
        Node* n = &nodes.back();
        n->type = type;
        n->text = text;
        return n;
    }

    static void unlink(Node* n)
    {
        if (n->prev)
            n->prev->next = n->next;
        else if (n->parent)
            n->parent->first = n->next;
        if (n->next)
            n->next->prev = n->prev;
        else if (n->parent)
            n->parent->last = n->prev;
        n->prev = n->next = nullptr;
        n->parent = nullptr;
    }

    static void appendChild(Node* parent, Node* child)
    {
        unlink(child);
        child->parent = parent;
        child->prev = parent->last;
        if (parent->last)
            parent->last->next = child;
        else
            parent->first = child;
        parent->last = child;
    }

    static void insertAfter(Node* anchor, Node* n)
    {
        unlink(n);
        n->parent = anchor->parent;
        n->prev = anchor;
        n->next = anchor->next;
        if (anchor->next)
            anchor->next->prev = n;
        else if (anchor->parent)
            anchor->parent->last = n;
        anchor->next = n;
    }

    // Moves the siblings strictly between `from` and `to` into `into` (stops at the end
    // of `from`'s parent should `to` lie elsewhere).
    static void moveBetween(Node* from, Node* to, Node* into)
    {
        Node* n = from->next;
        while (n && n != to) {
            Node* next = n->next;
            appendChild(into, n);
            n = next;
        }
    }

    void appendText(const QString& text)
    {
        if (text.isEmpty())
            return;
        Node* last = root->last;
        if (last && last->type == NodeType::Text && !last->locked)
            last->text += text;
        else
            appendChild(root, make(NodeType::Text, text));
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
        const QChar c = s[pos];
        switch (c.unicode()) {
        case '\\': return backslash();
        case '`': return codeSpan();
        case '*':
        case '_':
        case '~': return delimiterRun(c);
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
        while (end < len) {
            const char16_t u = s[end].unicode();
            if (u == '\\' || u == '`' || u == '*' || u == '_' || u == '~' || u == '[' || u == '!' || u == ']'
                || u == '<' || u == '&' || u == 'w' || u == ':')
                break;
            ++end;
        }
        appendText(s.mid(pos, end - pos));
        pos = end;
    }

    void backslash()
    {
        if (pos + 1 < len && s[pos + 1] == u'\n') {
            appendText(u"\n"_s); // a hard break, kept as a line break
            pos += 2;
        } else if (pos + 1 < len && isAsciiPunct(s[pos + 1].unicode())) {
            appendText(QString(s[pos + 1]));
            pos += 2;
        } else {
            appendText(u"\\"_s);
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
        for (qsizetype p = 0; p < len;) {
            if (s[p] != u'`') {
                ++p;
                continue;
            }
            const qsizetype run = backtickRun(p);
            lastBacktickRun[run] = p;
            p += run;
        }
    }

    void codeSpan()
    {
        const qsizetype open = backtickRun(pos);
        if (!backticksScanned)
            scanBacktickRuns();
        const auto last = lastBacktickRun.find(open);
        if (last == lastBacktickRun.end() || last->second <= pos) {
            appendText(QString(open, u'`'));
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
                QString content = s.mid(pos + open, p - pos - open);
                content.replace(u'\n', u' ');
                bool allSpaces = true;
                for (QChar ch : content)
                    allSpaces = allSpaces && ch == u' ';
                if (!allSpaces && content.size() >= 2 && content.front() == u' '
                    && content.back() == u' ')
                    content = content.mid(1, content.size() - 2);
                appendChild(root, make(NodeType::Code, content));
                pos = p + run;
                return;
            }
            p += run;
        }
        appendText(QString(open, u'`'));
        pos += open;
    }

    void delimiterRun(QChar c)
    {
        qsizetype e = pos;
        while (e < len && s[e] == c)
            ++e;
        const int count = int(e - pos);
        const char32_t before = codePointBefore(pos);
        const char32_t after = codePointAt(e);
        const bool beforeSpace = isUnicodeSpace(before), afterSpace = isUnicodeSpace(after);
        const bool beforePunct = isUnicodePunct(before), afterPunct = isUnicodePunct(after);
        const bool left = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
        const bool right = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
        bool canOpen = left, canClose = right;
        if (c == u'_') {
            canOpen = left && (!right || beforePunct);
            canClose = right && (!left || afterPunct);
        }
        const QString run = s.mid(pos, count);
        pos = e;
        if (c == u'~' && (count > 2 || (!left && !right))) {
            appendText(run);
            return;
        }
        Node* n = make(NodeType::Text, run);
        n->locked = true;
        appendChild(root, n);
        delimiterStore.push_back(Delimiter{n, c, count, canOpen, canClose, lastDelimiter, nullptr});
        Delimiter* d = &delimiterStore.back();
        if (lastDelimiter)
            lastDelimiter->next = d;
        lastDelimiter = d;
    }

    void removeDelimiter(Delimiter* d)
    {
        if (d->next)
            d->next->prev = d->prev;
        else
            lastDelimiter = d->prev;
        if (d->prev)
            d->prev->next = d->next;
        d->prev = d->next = nullptr;
    }

    void pushBracket(bool image)
    {
        Node* n = make(NodeType::Text, image ? u"!["_s : u"["_s);
        n->locked = true;
        appendChild(root, n);
        brackets.push_back(Bracket{n, image, true, true, lastDelimiter});
        pos += image ? 2 : 1;
    }

    qsizetype skipSpaces(qsizetype p) const
    {
        while (p < len && isAsciiSpace(s[p]))
            ++p;
        return p;
    }

    // A link destination at p: its end, or -1. The unescaped destination goes to `out`.
    qsizetype linkDestination(qsizetype p, QString& out) const
    {
        out.clear();
        if (p < len && s[p] == u'<') {
            qsizetype q = p + 1;
            while (q < len) {
                const QChar c = s[q];
                if (c == u'>')
                    return q + 1;
                if (c == u'<' || c == u'\n')
                    return -1;
                if (c == u'\\' && q + 1 < len && isAsciiPunct(s[q + 1].unicode())) {
                    out += s[q + 1];
                    q += 2;
                    continue;
                }
                out += c;
                ++q;
            }
            return -1;
        }
        int depth = 0;
        qsizetype q = p;
        while (q < len) {
            const QChar c = s[q];
            if (c == u'\\' && q + 1 < len && isAsciiPunct(s[q + 1].unicode())) {
                out += s[q + 1];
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
            out += c;
            ++q;
        }
        if (q >= len || depth != 0)
            return -1;
        return q;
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
        if (brackets.empty()) {
            appendText(u"]"_s);
            return;
        }
        const Bracket opener = brackets.back();
        if (!opener.active) {
            popBracket();
            appendText(u"]"_s);
            return;
        }
        // Only inline links: without block context there are no reference definitions.
        if (pos < len && s[pos] == u'(') {
            const qsizetype destStart = skipSpaces(pos + 1);
            QString url;
            const qsizetype destEnd = linkDestination(destStart, url);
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
                    Node* link = make(opener.image ? NodeType::Image : NodeType::Link);
                    link->url = decodeEntities(url);
                    insertAfter(opener.node, link);
                    moveBetween(link, nullptr, link);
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
        appendText(u"]"_s);
    }

    void popBracket()
    {
        brackets.pop_back();
        settled = std::min(settled, brackets.size());
    }

    QString decodeEntities(const QString& in) const
    {
        if (!in.contains(u'&'))
            return in;
        QString out;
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
    static qsizetype entityAt(const QString& in, qsizetype p, QString& decoded)
    {
        static const QRegularExpression re(
            u"&(?:#[xX]([0-9a-fA-F]{1,6})|#([0-9]{1,7})|([A-Za-z][A-Za-z0-9]{1,31}));"_s);
        const QRegularExpressionMatch m = re.match(in, p, QRegularExpression::NormalMatch, kAnchored);
        if (!m.hasMatch())
            return p;
        if (m.capturedLength(3) > 0) {
            decoded = HtmlEntities::lookup(m.capturedView(3));
            if (decoded.isNull())
                return p;
        } else {
            bool ok = false;
            const uint code = m.capturedLength(1) > 0 ? m.captured(1).toUInt(&ok, 16) : m.captured(2).toUInt(&ok, 10);
            char32_t cp = char32_t(code);
            if (!ok || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                cp = 0xFFFD;
            decoded = QString::fromUcs4(&cp, 1);
        }
        return m.capturedEnd(0);
    }

    void entity()
    {
        QString decoded;
        const qsizetype end = entityAt(s, pos, decoded);
        if (end > pos) {
            appendText(decoded);
            pos = end;
        } else {
            appendText(u"&"_s);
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
        const QStringView rest = QStringView(s).mid(pos);
        if (pos > lastGt || (rest.startsWith(u"<?"_s) && pos > lastPiEnd)
            || (rest.startsWith(u"<![CDATA["_s) && pos > lastCdataEnd)) {
            appendText(u"<"_s);
            ++pos;
            return;
        }
        const auto anchored = kAnchored;
        QRegularExpressionMatch m = uri.match(s, pos, QRegularExpression::NormalMatch, anchored);
        if (m.hasMatch()) {
            const QString address = decodeEntities(m.captured(1));
            addLink(address, address);
            pos = m.capturedEnd(0);
            return;
        }
        m = mail.match(s, pos, QRegularExpression::NormalMatch, anchored);
        if (m.hasMatch()) {
            addLink(m.captured(1), u"mailto:"_s + m.captured(1));
            pos = m.capturedEnd(0);
            return;
        }
        m = html.match(s, pos, QRegularExpression::NormalMatch, anchored);
        if (m.hasMatch()) {
            // Raw HTML is shown as written and hides the Markdown inside it.
            appendChild(root, make(NodeType::Html, m.captured(0)));
            pos = m.capturedEnd(0);
            return;
        }
        appendText(u"<"_s);
        ++pos;
    }

    void addLink(const QString& text, const QString& url)
    {
        Node* link = make(NodeType::Link);
        link->url = url;
        appendChild(link, make(NodeType::Text, text));
        appendChild(root, link);
    }

    // --- bare addresses ----------------------------------------------------------------

    // The length of a domain at p (0 when it is none): host characters and dots, where
    // underscores may not appear in the last two labels.
    qsizetype domainLength(qsizetype p, bool allowShort) const
    {
        qsizetype i = p + 1;
        int dots = 0, underscoresBefore = 0, underscores = 0;
        for (; i < len - 1; ++i) {
            if (s[i].unicode() > 0x7F) {
                // As on the common reference implementation, a non-ASCII character ends
                // the domain check (it is still part of the address).
                if (isHostChar(s[i]))
                    i += s[i].isHighSurrogate() ? 2 : 1;
                break;
            }
            if (s[i] == u'_') {
                ++underscores;
            } else if (s[i] == u'.') {
                underscoresBefore = underscores;
                underscores = 0;
                ++dots;
            } else if (!isHostChar(s[i]) && s[i] != u'-') {
                break;
            }
        }
        if ((underscoresBefore > 0 || underscores > 0) && dots <= 10)
            return 0;
        if (allowShort)
            return i - p;
        return dots ? i - p : 0;
    }

    // Trims trailing punctuation that more likely ends the sentence than the address.
    qsizetype trimAddress(qsizetype p, qsizetype end) const
    {
        for (qsizetype i = p; i < end; ++i) {
            if (s[i] == u'<') {
                end = i;
                break;
            }
        }
        // Counted once: trimming one ")" at a time must not count them all again.
        int open = 0, close = 0;
        for (qsizetype i = p; i < end; ++i) {
            if (s[i] == u'(')
                ++open;
            else if (s[i] == u')')
                ++close;
        }
        while (end > p) {
            const QChar c = s[end - 1];
            if (QStringView(u"?!.,:*_~'\"").contains(c)) {
                --end;
            } else if (c == u';') {
                qsizetype e = end - 2;
                while (e > p && isAsciiAlpha(s[e]))
                    --e;
                if (e < end - 2 && s[e] == u'&')
                    end = e;
                else
                    --end;
            } else if (c == u')') {
                if (close <= open)
                    break;
                --close;
                --end;
            } else {
                break;
            }
        }
        return end;
    }

    qsizetype extendAddress(qsizetype end) const
    {
        while (end < len && !isAsciiSpace(s[end]) && s[end] != u'<')
            ++end;
        return end;
    }

    // Inside an open "[" or "![" the text may yet become a link's text: no bare addresses
    // there, until a link closes inside it.
    bool inLinkBracket() const { return !brackets.empty() && brackets.back().holdsAddresses; }

    bool webAddress()
    {
        if (inLinkBracket())
            return false;
        if (pos > 0) {
            const QChar b = s[pos - 1];
            if (!QStringView(u"*_~(").contains(b) && !isAsciiSpace(b))
                return false;
        }
        if (!QStringView(s).mid(pos).startsWith(u"www."_s))
            return false;
        const qsizetype domain = domainLength(pos, false);
        if (domain == 0)
            return false;
        const qsizetype end = trimAddress(pos, extendAddress(pos + domain));
        if (end <= pos)
            return false;
        const QString text = s.mid(pos, end - pos);
        addLink(text, u"http://"_s + text);
        pos = end;
        return true;
    }

    bool schemeAddress()
    {
        if (inLinkBracket())
            return false;
        if (pos + 3 >= len || s[pos + 1] != u'/' || s[pos + 2] != u'/')
            return false;
        qsizetype rewind = 0;
        while (rewind < pos && isAsciiAlpha(s[pos - rewind - 1]))
            ++rewind;
        const QString scheme = s.mid(pos - rewind, rewind).toLower();
        if (scheme != u"http"_s && scheme != u"https"_s && scheme != u"ftp"_s)
            return false;
        if (!isAsciiAlnum(s[pos + 3]))
            return false;
        Node* last = root->last;
        if (!last || last->type != NodeType::Text || last->locked
            || !last->text.endsWith(QStringView(s).mid(pos - rewind, rewind)))
            return false;
        const qsizetype domain = domainLength(pos + 3, true);
        if (domain == 0)
            return false;
        const qsizetype end = trimAddress(pos, extendAddress(pos + 3 + domain));
        if (end <= pos + 3)
            return false;
        last->text.chop(rewind);
        if (last->text.isEmpty())
            unlink(last);
        const QString text = s.mid(pos - rewind, end - pos + rewind);
        addLink(text, text);
        pos = end;
        return true;
    }

    // Left-over delimiters and brackets are plain text now: joined with their neighbours,
    // an address across them is seen whole. Every node with children, in any order: the
    // walks here never recurse, because nesting depth is the input's to choose.
    void mergeText()
    {
        for (Node& parent : nodes) {
            for (Node* n = parent.first; n;) {
                if (n->type == NodeType::Text && n->next && n->next->type == NodeType::Text) {
                    n->text += n->next->text;
                    unlink(n->next);
                    continue;
                }
                n = n->next;
            }
        }
    }

    static bool isLink(const Node* n) { return n->type == NodeType::Link || n->type == NodeType::Image; }

    // Mail addresses in the finished text (outside links) become mailto links.
    void linkMailAddresses()
    {
        Node* parent = root;
        Node* n = root->first;
        int linkDepth = 0;
        for (;;) {
            if (!n) {
                if (parent == root)
                    return;
                if (isLink(parent))
                    --linkDepth;
                n = parent->next;
                parent = parent->parent;
                continue;
            }
            if (n->type == NodeType::Text) {
                // What the split adds after the node is done already.
                Node* next = n->next;
                if (linkDepth == 0)
                    linkMailAddressesIn(n);
                n = next;
            } else if (n->first) {
                if (isLink(n))
                    ++linkDepth;
                parent = n;
                n = n->first;
            } else {
                n = n->next;
            }
        }
    }

    // Splits one text node around the addresses in it, in one pass over its text.
    void linkMailAddressesIn(Node* textNode)
    {
        const QString t = textNode->text;
        Node* tail = textNode; // the node the next piece goes after
        qsizetype kept = 0;    // where the text not yet put into a node begins
        qsizetype offset = 0;
        while (offset < t.size()) {
            const qsizetype at = t.indexOf(u'@', offset);
            if (at < 0)
                break;
            auto protocolBefore = [&](qsizetype end, QStringView protocol) {
                const qsizetype start = end - protocol.size();
                if (start < offset || QStringView(t).mid(start, protocol.size()) != protocol)
                    return qsizetype(-1);
                if (start > offset && isAsciiAlnum(t[start - 1]))
                    return qsizetype(-1);
                return start;
            };
            qsizetype start = at;
            bool mailto = true, xmpp = false;
            while (start > offset) {
                const QChar c = t[start - 1];
                if (isAsciiAlnum(c) || QStringView(u".+-_").contains(c)) {
                    --start;
                    continue;
                }
                if (c == u':' && mailto) {
                    qsizetype p = protocolBefore(start, u"mailto:");
                    if (p < 0) {
                        p = protocolBefore(start, u"xmpp:");
                        xmpp = p >= 0;
                    }
                    if (p >= 0) {
                        mailto = false;
                        start = p;
                        continue;
                    }
                }
                break;
            }
            if (start == at) {
                offset = at + 1;
                continue;
            }
            qsizetype end = at;
            int ats = 0, dots = 0;
            for (; end < t.size(); ++end) {
                const QChar c = t[end];
                if (isAsciiAlnum(c))
                    continue;
                if (c == u'@') {
                    if (++ats > 1)
                        break; // two "@" never make an address; no need to look further
                    continue;
                }
                if (c == u'.' && end + 1 < t.size() && isAsciiAlnum(t[end + 1]))
                    ++dots;
                else if (c == u'/' && xmpp && end + 1 < t.size() && isAsciiAlnum(t[end + 1]))
                    continue;
                else if (c != u'-' && c != u'_')
                    break;
            }
            const qsizetype addressLength = end - at;
            if (addressLength < 2 || ats != 1 || dots == 0
                || (!isAsciiAlpha(t[end - 1]) && t[end - 1] != u'.')) {
                offset = at + 1;
                continue;
            }
            while (end > at && QStringView(u"?!.,:*_~'\"").contains(t[end - 1]))
                --end;
            if (end - at < 2) {
                offset = at + 1;
                continue;
            }
            const QString address = t.mid(start, end - start);
            if (tail == textNode) {
                textNode->text = t.left(start);
            } else if (start > kept) {
                Node* before = make(NodeType::Text, t.mid(kept, start - kept));
                insertAfter(tail, before);
                tail = before;
            }
            Node* link = make(NodeType::Link);
            link->url = mailto ? u"mailto:"_s + address : address;
            appendChild(link, make(NodeType::Text, address));
            insertAfter(tail, link);
            tail = link;
            kept = end;
            offset = end;
        }
        if (tail == textNode)
            return;
        if (kept < t.size())
            insertAfter(tail, make(NodeType::Text, t.mid(kept)));
        if (textNode->text.isEmpty())
            unlink(textNode);
    }

    // --- emphasis --------------------------------------------------------------------

    void processEmphasis(Delimiter* bottom)
    {
        // Lower bounds for the search of an opener, per delimiter character, closer
        // length modulo 3 and whether the closer could open.
        std::map<std::tuple<char16_t, int, bool>, Delimiter*> openersBottom;
        Delimiter* closer = lastDelimiter == bottom ? nullptr : lastDelimiter;
        while (closer && closer->prev && closer->prev != bottom)
            closer = closer->prev;
        while (closer) {
            if (!closer->canClose) {
                closer = closer->next;
                continue;
            }
            const auto key = std::make_tuple(closer->ch.unicode(), closer->origCount % 3, closer->canOpen);
            const auto bottomIt = openersBottom.find(key);
            Delimiter* limit = bottomIt == openersBottom.end() ? bottom : bottomIt->second;
            Delimiter* opener = closer->prev;
            bool found = false;
            while (opener && opener != bottom && opener != limit) {
                if (opener->canOpen && opener->ch == closer->ch) {
                    const bool oddMatch = (closer->canOpen || opener->canClose) && closer->origCount % 3 != 0
                        && (opener->origCount + closer->origCount) % 3 == 0;
                    if (!oddMatch) {
                        found = true;
                        break;
                    }
                }
                opener = opener->prev;
            }
            Delimiter* oldCloser = closer;
            if (found)
                closer = closer->ch == u'~' ? insertStrike(opener, closer) : insertEmphasis(opener, closer);
            else
                closer = closer->next;
            if (!found) {
                openersBottom[key] = oldCloser->prev;
                if (!oldCloser->canOpen)
                    removeDelimiter(oldCloser);
            }
        }
        while (lastDelimiter && lastDelimiter != bottom)
            removeDelimiter(lastDelimiter);
    }

    void removeBetween(Delimiter* opener, Delimiter* closer)
    {
        Delimiter* d = closer->prev;
        while (d && d != opener) {
            Delimiter* prev = d->prev;
            removeDelimiter(d);
            d = prev;
        }
    }

    Delimiter* insertEmphasis(Delimiter* opener, Delimiter* closer)
    {
        Node* on = opener->node;
        Node* cn = closer->node;
        const int use = (on->text.size() >= 2 && cn->text.size() >= 2) ? 2 : 1;
        on->text.chop(use);
        cn->text.remove(0, use);
        Node* emph = make(use == 2 ? NodeType::Strong : NodeType::Emph);
        insertAfter(on, emph);
        moveBetween(emph, cn, emph);
        removeBetween(opener, closer);
        if (on->text.isEmpty()) {
            unlink(on);
            removeDelimiter(opener);
        }
        if (cn->text.isEmpty()) {
            unlink(cn);
            Delimiter* next = closer->next;
            removeDelimiter(closer);
            return next;
        }
        return closer;
    }

    Delimiter* insertStrike(Delimiter* opener, Delimiter* closer)
    {
        Delimiter* next = closer->next;
        Node* on = opener->node;
        Node* cn = closer->node;
        if (on->text.size() == cn->text.size()) {
            Node* strike = make(NodeType::Strike);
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

    static void emitRun(const QString& text, const InlineRun& style, QList<InlineRun>& runs)
    {
        if (text.isEmpty())
            return;
        if (!runs.isEmpty() && runs.back().sameStyle(style)) {
            runs.back().text += text;
            return;
        }
        InlineRun r = style;
        r.text = text;
        runs.append(r);
    }

    // Depth first with a stack of styles, one per open node.
    void flatten(QList<InlineRun>& runs) const
    {
        std::vector<InlineRun> styles{InlineRun{}};
        const Node* parent = root;
        const Node* n = root->first;
        for (;;) {
            if (!n) {
                if (parent == root)
                    return;
                styles.pop_back();
                n = parent->next;
                parent = parent->parent;
                continue;
            }
            InlineRun inner = styles.back();
            switch (n->type) {
            case NodeType::Text:
            case NodeType::Html:
                emitRun(n->text, inner, runs);
                n = n->next;
                continue;
            case NodeType::Code:
                inner.code = true;
                emitRun(n->text, inner, runs);
                n = n->next;
                continue;
            case NodeType::Emph: inner.emphasis = true; break;
            case NodeType::Strong: inner.strong = true; break;
            case NodeType::Strike: inner.strikethrough = true; break;
            case NodeType::Link: inner.link = n->url; break;
            case NodeType::Image: break; // shown as its description
            case NodeType::Root: break;
            }
            if (!n->first) {
                n = n->next;
                continue;
            }
            styles.push_back(std::move(inner));
            parent = n;
            n = n->first;
        }
    }
};

} // namespace

QList<InlineRun> InlineMarkdown::parse(const QString& text)
{
    QString valid = text;
    for (qsizetype i = 0; i < valid.size(); ++i) {
        if (valid[i].isHighSurrogate() && i + 1 < valid.size() && valid[i + 1].isLowSurrogate())
            ++i;
        else if (valid[i].isSurrogate())
            valid[i] = QChar::ReplacementCharacter;
    }
    return Parser(valid).run();
}
