/*
 * Checks a whole line in one recursive pass and records each value as a Node holding its byte
 * range, kind and flags, so later lookups walk the node list instead of scanning the text. Nodes
 * lie in document order, a container before its contents, with an object's keys and values
 * alternating; next leads past everything nested in a node. Strings become QStrings in decode, on
 * request. Decoding and lookups do not check the syntax again and rely on a successful read.
 */
#include "core/agentstreams/JsonLine.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Node = JsonLine::Node;
using Kind = JsonLine::Kind;

enum class Outcome { Ok, Invalid, InvalidUtf8 };

// QJsonDocument refuses documents nested deeper than this.
constexpr int nestingLimit = 1024;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One pass over the bytes, in the order and with the leniencies of QJsonDocument's reader,
// so that a line is refused exactly when it refuses it. Its reader stops at the first
// fault; only a UTF-8 fault makes the caller try again on repaired bytes.
class Pass {
public:
    Pass(QByteArrayView text, QVarLengthArray<Node, 128>& nodes)
        : m_start(text.data()), m_at(text.data()), m_end(text.data() + text.size()), m_nodes(nodes)
    {
    }

    Outcome document()
    {
        // A UTF-8 byte order mark is skipped, but node offsets still count from the start of the
        // text, mark included.
        if (m_end - m_at > 3 && uchar(m_at[0]) == 0xef && uchar(m_at[1]) == 0xbb && uchar(m_at[2]) == 0xbf)
            m_at += 3;
        if (nextToken() != '{')
            return Outcome::Invalid;
        if (const Outcome o = object(); o != Outcome::Ok)
            return o;
        // White space may follow the closing brace; any other byte there refuses the line.
        eatSpace();
        return m_at < m_end ? Outcome::Invalid : Outcome::Ok;
    }

private:
    bool eatSpace()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
        return m_at < m_end;
    }

    // Returns the next structural byte, or 0 both at the end of the text and for any other byte.
    // The byte is consumed either way, which is harmless because every caller treats 0 as a fault
    // and stops.
    char nextToken()
    {
        if (!eatSpace())
            return 0;
        const char token = *m_at++;
        switch (token) {
        case '[': case '{': case ':': case ',': case ']': case '}': case '"':
            return token;
        default:
            return 0;
        }
    }

    // Size and next stay 0 until the value is closed. Callers keep the index rather than a
    // reference, since appending further nodes may move the storage.
    int push(Kind kind, const char* begin)
    {
        m_nodes.append(Node{quint32(begin - m_start), 0, 0, kind, false, false, false});
        return int(m_nodes.size() - 1);
    }

    // Must run after the value's last byte is consumed and its contents are pushed: the position
    // gives the size, and the node count is the index just past its descendants. For a scalar that
    // is simply index + 1.
    void close(int index)
    {
        Node& node = m_nodes[index];
        node.size = quint32(m_at - m_start) - node.begin;
        node.next = quint32(m_nodes.size());
    }

    // After the opening brace.
    Outcome object()
    {
        // Objects and arrays share one depth count, so level 1024 is accepted and level 1025
        // refused. Fault paths leave the count raised because the pass ends there.
        if (++m_depth > nestingLimit)
            return Outcome::Invalid;
        const int index = push(Kind::Object, m_at - 1);
        char token = nextToken();
        // Each round pushes a key node and then its value, so a key at k always has its value at k
        // + 1; operator[] depends on this. For {"a":1} the object is node 0, the key 1, the value
        // 2, and the object's next is 3.
        while (token == '"') {
            if (const Outcome o = string(); o != Outcome::Ok)
                return o;
            // value() reads a byte without checking for the end, so eatSpace() must first confirm
            // that one is left.
            if (nextToken() != ':' || !eatSpace())
                return Outcome::Invalid;
            if (const Outcome o = value(); o != Outcome::Ok)
                return o;
            token = nextToken();
            if (token != ',')
                break;
            token = nextToken();
            // Without this check a trailing comma, as in {"a":1,}, would leave the loop with '}'
            // and pass as a proper end.
            if (token == '}')
                return Outcome::Invalid;
        }
        if (token != '}')
            return Outcome::Invalid;
        --m_depth;
        close(index);
        return Outcome::Ok;
    }

    // After the opening bracket.
    Outcome array()
    {
        if (++m_depth > nestingLimit)
            return Outcome::Invalid;
        const int index = push(Kind::Array, m_at - 1);
        if (!eatSpace())
            return Outcome::Invalid;
        if (*m_at == ']') {
            ++m_at;
        } else {
            while (true) {
                if (!eatSpace())
                    return Outcome::Invalid;
                if (const Outcome o = value(); o != Outcome::Ok)
                    return o;
                const char token = nextToken();
                if (token == ']')
                    break;
                if (token != ',')
                    return Outcome::Invalid;
            }
        }
        --m_depth;
        close(index);
        return Outcome::Ok;
    }

    // At a byte that is not white space.
    Outcome value()
    {
        const char* begin = m_at;
        switch (*m_at++) {
        case 'n':
            return word("ull", 4, Kind::Null, false, begin);
        case 't':
            return word("rue", 4, Kind::Boolean, true, begin);
        case 'f':
            return word("alse", 5, Kind::Boolean, false, begin);
        case '"':
            return string();
        case '[':
            return array();
        case '{':
            return object();
        // This is also where a trailing comma in an array ends up: in [1,] the value expected
        // after the comma is ']'.
        case ',': case '}': case ']':
            return Outcome::Invalid;
        default:
            // Steps back so that number() sees the first byte. A byte that starts no number is
            // consumed by nothing there, and the empty text is then refused by numberValue().
            --m_at;
            return number();
        }
    }

    // The rest of null, true or false; the reader wants a byte after it to be there.
    Outcome word(const char* rest, qsizetype needed, Kind kind, bool truth, const char* begin)
    {
        // The count is one more than the length of rest: "rue" has 3 bytes but 4 must remain.
        if (m_end - m_at < needed)
            return Outcome::Invalid;
        const qsizetype length = qsizetype(std::strlen(rest));
        if (std::memcmp(m_at, rest, size_t(length)) != 0)
            return Outcome::Invalid;
        m_at += length;
        const int index = push(kind, begin);
        m_nodes[index].truth = truth;
        close(index);
        return Outcome::Ok;
    }

    Outcome number()
    {
        const char* begin = m_at;
        if (m_at < m_end && *m_at == '-')
            ++m_at;
        // A leading zero ends the integer part, so in 01 the number is 0 and the leftover 1 is
        // refused by the caller as a wrong token.
        if (m_at < m_end && *m_at == '0') {
            ++m_at;
        } else {
            while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
        }
        if (m_at < m_end && *m_at == '.') {
            ++m_at;
            while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (m_at < m_end && (*m_at == '-' || *m_at == '+'))
                ++m_at;
            while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
        }
        if (m_at >= m_end)
            return Outcome::Invalid;
        const int index = push(Kind::Number, begin);
        close(index);
        // The scan above also lets through texts such as a lone minus sign; the conversion decides
        // whether they are numbers.
        return numberValue(QByteArrayView(begin, m_at - begin)) ? Outcome::Ok : Outcome::Invalid;
    }

    // After the opening quote. Escapes are checked as the reader checks them: any byte after
    // a backslash stands for itself, even the first of a UTF-8 sequence.
    Outcome string()
    {
        const int index = push(Kind::String, m_at);
        bool escaped = false;
        bool ascii = true;
        while (m_at < m_end) {
            const uchar c = uchar(*m_at);
            if (c == '"')
                break;
            if (c == '\\') {
                escaped = true;
                ascii = false;
                if (++m_at >= m_end)
                    return Outcome::Invalid;
                // The byte after the backslash is consumed here, so an escaped quote does not end
                // the string and an escaped backslash does not escape what follows.
                if (*m_at++ == 'u') {
                    if (m_at > m_end - 4)
                        return Outcome::Invalid;
                    for (int i = 0; i < 4; ++i) {
                        if (hexValue(*m_at++) < 0)
                            return Outcome::Invalid;
                    }
                }
            } else if (c < 0x80) {
                ++m_at;
            } else {
                ascii = false;
                if (!utf8Sequence())
                    return Outcome::InvalidUtf8;
            }
        }
        Node& node = m_nodes[index];
        // Measured before the closing quote is consumed. close() would count that quote, which is
        // why strings fill in their node themselves.
        node.size = quint32(m_at - m_start) - node.begin;
        node.next = quint32(m_nodes.size());
        node.escaped = escaped;
        node.ascii = ascii;
        // The closing quote, and after it a byte, as a string never ends a document.
        if (m_at >= m_end || ++m_at >= m_end)
            return Outcome::Invalid;
        return Outcome::Ok;
    }

    // One well-formed UTF-8 sequence of two to four bytes: no overlong forms, surrogates or
    // code points beyond U+10FFFF.
    bool utf8Sequence()
    {
        const auto* p = reinterpret_cast<const uchar*>(m_at);
        const auto* end = reinterpret_cast<const uchar*>(m_end);
        const uchar lead = *p;
        int more = 0;
        // These bounds apply to the second byte alone; later ones may be anything from 0x80 to
        // 0xbf. Lead 0xe0 or 0xf0 raises the lower bound against overlong forms, 0xed lowers the
        // upper one against surrogates, and 0xf4 against code points that are too large. ED A0 80,
        // which would be U+D800, fails because A0 is above 9F.
        uchar low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf) {
            more = 1;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            more = 2;
            if (lead == 0xe0)
                low = 0xa0;
            else if (lead == 0xed)
                high = 0x9f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            more = 3;
            if (lead == 0xf0)
                low = 0x90;
            else if (lead == 0xf4)
                high = 0x8f;
        } else {
            return false;
        }
        // The lead and all its followers must be present before p[1] is read: with more = 2, three
        // bytes are needed.
        if (end - p <= more)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= more; ++i) {
            if (p[i] < 0x80 || p[i] > 0xbf)
                return false;
        }
        m_at += more + 1;
        return true;
    }

public:
    // The number as QJsonDocument keeps it, or none when it refuses the text. Plain
    // integers of up to 18 digits always fit; the rest go the reader's own way.
    static std::optional<double> numberValue(QByteArrayView text)
    {
        const char* p = text.data();
        const char* end = p + text.size();
        const bool negative = p < end && *p == '-';
        if (negative)
            ++p;
        const qsizetype digits = end - p;
        // The largest 18-digit number is below 10^18, well inside 64 bits, so the loop cannot
        // overflow. A dot or exponent stops it early and sends the text to the conversions below.
        // "-0" comes out as plain 0 because the negation is done on an integer.
        if (digits > 0 && digits <= 18) {
            qint64 n = 0;
            const char* d = p;
            for (; d < end && *d >= '0' && *d <= '9'; ++d)
                n = n * 10 + (*d - '0');
            if (d == end)
                return double(negative ? -n : n);
        }
        // A fraction of zeros only still counts as an integer; an exponent never does.
        bool isInt = true;
        if (const qsizetype dot = text.indexOf('.'); dot >= 0) {
            for (qsizetype i = dot + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
                isInt = isInt && text[i] == '0';
        }
        if (text.contains('e') || text.contains('E'))
            isInt = false;
        const QByteArray bytes = QByteArray::fromRawData(text.data(), text.size());
        bool ok = false;
        if (isInt) {
            const qlonglong n = bytes.toLongLong(&ok);
            if (ok)
                return double(n);
        }
        double d = bytes.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        // Whole values are kept as integers, which have no negative zero.
        if (d == 0)
            d = 0;
        return d;
    }

private:
    const char* m_start;
    const char* m_at;
    const char* m_end;
    QVarLengthArray<Node, 128>& m_nodes;
    int m_depth = 0;
};

} // namespace

bool JsonLine::read(QByteArrayView utf8)
{
    // Emptying the nodes first means that root() is missing after every failure, including the
    // early return for size.
    m_nodes.clear();
    m_repaired.clear();
    m_text = utf8;
    // The reader it stands for counts in int.
    if (utf8.size() > std::numeric_limits<int>::max())
        return false;
    Outcome outcome = Pass(m_text, m_nodes).document();
    // The nodes of the broken-off pass must go, as their offsets belong to the old bytes.
    // Converting to QString and back puts replacement characters in place of the bad bytes, and
    // m_text then points at the repaired copy, which this object keeps for later reads of its
    // values.
    if (outcome == Outcome::InvalidUtf8) {
        m_nodes.clear();
        m_repaired = QString::fromUtf8(utf8).toUtf8();
        m_text = m_repaired;
        outcome = Pass(m_text, m_nodes).document();
    }
    if (outcome != Outcome::Ok) {
        m_nodes.clear();
        return false;
    }
    return true;
}

QString JsonLine::decode(const Node& node) const
{
    const char* p = m_text.data() + node.begin;
    const char* end = p + node.size;
    if (!node.escaped)
        return node.ascii ? QString::fromLatin1(p, node.size) : QString::fromUtf8(p, node.size);
    QString out(node.size, Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    char16_t* const first = to;
    while (p < end) {
        const uchar c = uchar(*p++);
        if (c == '\\') {
            const uchar e = uchar(*p++);
            switch (e) {
            case 'b': *to++ = 0x8; break;
            case 'f': *to++ = 0xc; break;
            case 'n': *to++ = 0xa; break;
            case 'r': *to++ = 0xd; break;
            case 't': *to++ = 0x9; break;
            case 'u':
                *to++ = char16_t(hexValue(p[0]) << 12 | hexValue(p[1]) << 8 | hexValue(p[2]) << 4 | hexValue(p[3]));
                p += 4;
                break;
            default:
                // Any other byte, even one above 0x7f, stands for the character of its value.
                *to++ = e;
                break;
            }
        } else if (c < 0x80) {
            *to++ = c;
        } else if (c < 0xe0) {
            *to++ = char16_t((c & 0x1f) << 6 | (uchar(p[0]) & 0x3f));
            p += 1;
        } else if (c < 0xf0) {
            *to++ = char16_t((c & 0x0f) << 12 | (uchar(p[0]) & 0x3f) << 6 | (uchar(p[1]) & 0x3f));
            p += 2;
        } else {
            // F0 9F 98 80 adds up to 0x1F600, stored as the units D83D and DE00.
            const char32_t u = char32_t(c & 0x07) << 18 | char32_t(uchar(p[0]) & 0x3f) << 12
                | char32_t(uchar(p[1]) & 0x3f) << 6 | char32_t(uchar(p[2]) & 0x3f);
            *to++ = QChar::highSurrogate(u);
            *to++ = QChar::lowSurrogate(u);
            p += 3;
        }
    }
    out.truncate(to - first);
    return out;
}

bool JsonLine::keyIs(int index, QLatin1StringView key) const
{
    const Node& node = m_nodes[index];
    if (!node.escaped)
        return node.size == quint32(key.size()) && std::memcmp(m_text.data() + node.begin, key.data(), node.size) == 0;
    return decode(node) == key;
}

JsonLine::Kind JsonLine::Value::kind() const
{
    // The index is tested first because a missing value may have no line to look into.
    return m_index < 0 ? Kind::Missing : m_line->m_nodes[m_index].kind;
}

JsonLine::Value JsonLine::Value::operator[](QLatin1StringView key) const
{
    if (kind() != Kind::Object)
        return {};
    const auto& nodes = m_line->m_nodes;
    int found = -1;
    const int end = int(nodes[m_index].next);
    // Starts at the first key and jumps from each value's next to the following key, so nested
    // keys are never compared. In {"a":{"b":1},"c":2} the keys a and c are nodes 1 and 5; node 2,
    // the inner object, has next 5, which skips b. The loop does not stop at a match, so a later
    // duplicate replaces an earlier one.
    for (int k = m_index + 1; k < end; k = int(nodes[k + 1].next)) {
        if (m_line->keyIs(k, key))
            found = k + 1;
    }
    return {m_line, found};
}

std::optional<QString> JsonLine::Value::string() const
{
    if (kind() != Kind::String)
        return std::nullopt;
    return m_line->decode(m_line->m_nodes[m_index]);
}

QString JsonLine::Value::stringOr(const QString& fallback) const
{
    if (kind() != Kind::String)
        return fallback;
    return m_line->decode(m_line->m_nodes[m_index]);
}

bool JsonLine::Value::is(QLatin1StringView text) const
{
    return kind() == Kind::String && m_line->keyIs(m_index, text);
}

std::optional<double> JsonLine::Value::number() const
{
    if (kind() != Kind::Number)
        return std::nullopt;
    // The node stores no number, so the text is converted again on each call.
    return Pass::numberValue(text());
}

std::optional<qint64> JsonLine::Value::integer() const
{
    // The value has passed through a double, so integers beyond 2^53 may be rounded:
    // 9007199254740993 reads as 9007199254740992. The largest int64, 9223372036854775807, rounds
    // up to 2^63 and therefore yields nothing, while -2^63 is exact and accepted.
    const auto d = number();
    // 2^63 itself is a double but no longer an int64.
    if (!d || !std::isfinite(*d) || std::trunc(*d) != *d || *d < -9223372036854775808.0 || *d >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(*d);
}

bool JsonLine::Value::isTrue() const
{
    return kind() == Kind::Boolean && m_line->m_nodes[m_index].truth;
}

bool JsonLine::Value::isArrayOfObjects() const
{
    if (!isArray())
        return false;
    // An empty array passes, so callers must handle having no elements.
    for (const Value element : *this) {
        if (!element.isObject())
            return false;
    }
    return true;
}

QByteArrayView JsonLine::Value::text() const
{
    if (m_index < 0)
        return {};
    const Node& node = m_line->m_nodes[m_index];
    // A string's node leaves out its quotes, so the range grows by one byte on each side to give
    // the full JSON text.
    if (node.kind == Kind::String)
        return m_line->m_text.sliced(node.begin - 1, node.size + 2);
    return m_line->m_text.sliced(node.begin, node.size);
}

JsonLine::Value::Iterator& JsonLine::Value::Iterator::operator++()
{
    // Moves past a nested container in one step instead of entering it.
    m_index = int(m_line->m_nodes[m_index].next);
    return *this;
}

JsonLine::Value::Iterator JsonLine::Value::begin() const
{
    const Kind k = kind();
    // For scalars and missing values begin and end are the same index, so looping over them does
    // nothing. An empty container also gives equal ends, as its next is its own index + 1.
    return {m_line, k == Kind::Array || k == Kind::Object ? m_index + 1 : m_index};
}

JsonLine::Value::Iterator JsonLine::Value::end() const
{
    const Kind k = kind();
    return {m_line, k == Kind::Array || k == Kind::Object ? int(m_line->m_nodes[m_index].next) : m_index};
}
