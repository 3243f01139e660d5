#include "features/terminal/TerminalGuard.h"

#include <QChar>

#include <utility>

namespace {

constexpr char cancel = '\x18';
constexpr char escape = '\x1b';
constexpr QByteArrayView replacement = "\xEF\xBF\xBD";

bool isPrintableAscii(uchar c) { return c >= 0x20 && c < 0x7F; }

// Whether libvterm gives the code point exactly one column of its own: letters, digits,
// punctuation, symbols, spaces and private-use glyphs outside the blocks where it draws
// some of them two columns wide; not the Hangul vowels and finals it joins to the syllable
// before, nor a sign it counts as a mark. Marks, format characters and anything not yet
// assigned are left out. Where in doubt the answer is no: that only costs a repeat.
bool takesOneColumn(char32_t c)
{
    if (c < 0x80)
        return c >= 0x20 && c < 0x7F;
    struct Range {
        char32_t first;
        char32_t last;
    };
    static constexpr Range notNarrow[] = {
        {0x06DE, 0x06DE}, {0x1100, 0x11FF}, {0x231A, 0x23FF}, {0x25FD, 0x27BF}, {0x2B1B, 0x2B55}, {0x2E80, 0xA4CF},
        {0xA960, 0xA97F}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE10, 0xFE6F}, {0xFF00, 0xFF60},
        {0xFFE0, 0xFFE6}, {0x10000, 0xEFFFF},
    };
    for (const Range& range : notNarrow) {
        if (c >= range.first && c <= range.last)
            return false;
    }
    if (QChar::isLetter(c) || QChar::isNumber(c) || QChar::isPunct(c) || QChar::isSymbol(c))
        return true;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Separator_Space || category == QChar::Other_PrivateUse;
}

void appendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
    }
    out += char(0x80 | (c & 0x3F));
}

} // namespace

QByteArrayView TerminalGuard::filter(QByteArrayView input)
{
    m_out.clear();
    m_out.reserve(input.size() + 16);
    const uchar* data = reinterpret_cast<const uchar*>(input.data());
    const qsizetype size = input.size();
    for (qsizetype i = 0; i < size; ++i) {
        const uchar c = data[i];
        // Plain text goes in runs.
        if (m_state == State::Text && m_missing == 0 && isPrintableAscii(c)) {
            qsizetype end = i + 1;
            while (end < size && isPrintableAscii(data[end]))
                ++end;
            m_out.append(reinterpret_cast<const char*>(data + i), end - i);
            m_repeatable = true;
            i = end - 1;
            continue;
        }
        if (c == 0x00 || c == 0x7F)
            continue;
        if (c == 0x18 || c == 0x1A) {
            // Cancels whatever sequence is under way, a held terminator's ESC included.
            dropPartialCodePoint();
            m_state = State::Text;
            m_dcs.reset();
            m_out += char(c);
            continue;
        }
        if (c == 0x1B) {
            if (m_state == State::String) {
                // Held until it is known whether an ST follows.
                m_state = State::StringEscape;
            } else if (m_state == State::StringEscape) {
                // The string is abandoned for a new sequence.
                if (!m_dcs)
                    m_out += cancel;
                m_dcs.reset();
                m_out += escape;
                m_state = State::Escape;
                m_marked = false;
            } else {
                dropPartialCodePoint();
                m_out += escape;
                m_state = State::Escape;
                m_marked = false;
            }
            continue;
        }
        if (c == 0x07 && m_state == State::String) {
            endString(char(c));
            continue;
        }
        if (c < 0x20) {
            // Run where they stand, and a sequence goes on after them. Between a string's ESC
            // and what follows it, a control would make the parser read before the string's
            // terminator; the control runs while the ESC is still held, which comes to the
            // same. A bell there would end the string instead, and rings nothing here.
            if (m_state == State::StringEscape && c == 0x07)
                continue;
            dropPartialCodePoint();
            m_out += char(c);
            continue;
        }
        switch (m_state) {
        case State::Text:
            text(c);
            break;
        case State::StringEscape:
            if (c == '\\') {
                endString(0);
                break;
            }
            m_dcs.reset();
            m_out += escape;
            m_state = State::Escape;
            [[fallthrough]];
        case State::Escape:
            if (c == '[') {
                m_state = State::CsiLeader;
                m_parameter = 0;
                m_value = 0;
                m_digits = false;
                m_out += char(c);
            } else if (c == ']') {
                m_state = State::String;
                m_out += char(c);
            } else if (c == 'P') {
                // Held whole, and passed on at its end as a sequence of its own or not at
                // all; the ESC that went on already is taken back.
                m_state = State::String;
                m_dcs = QByteArray();
                m_out += cancel;
            } else if (c >= 0x20 && c <= 0x2F) {
                // An intermediate byte: the escape goes on.
                m_out += char(c);
            } else if (c >= 0x30 && c < 0x7F) {
                m_state = State::Text;
                m_out += char(c);
            }
            // Bytes from 0x80 are ignored there, and the escape goes on after them.
            break;
        case State::CsiLeader:
            if (c >= 0x3C && c <= 0x3F) {
                m_marked = true;
                m_out += char(c);
                break;
            }
            m_state = State::CsiParameters;
            [[fallthrough]];
        case State::CsiParameters:
            if (c >= '0' && c <= '9') {
                m_value = qMin(largestParameter, m_value * 10 + (c - '0'));
                m_digits = true;
                break;
            }
            if (c == ';' || c == ':') {
                endParameter(true, char(c));
                break;
            }
            endParameter(false, 0);
            m_state = State::CsiIntermediate;
            [[fallthrough]];
        case State::CsiIntermediate:
            if (c >= 0x20 && c <= 0x2F) {
                m_marked = true;
                m_out += char(c);
                break;
            }
            m_state = State::Text;
            if (c >= 0x40 && c <= 0x7E) {
                // A repeat of a glyph that takes no column never moves the cursor on.
                m_out += c == 'b' && !m_marked && !m_repeatable ? cancel : char(c);
            } else {
                // Not a sequence: the parser drops it.
                m_out += cancel;
            }
            break;
        case State::String:
            if (!m_dcs)
                m_out += char(c);
            else if (m_dcs->size() <= longestRequest)
                m_dcs->append(char(c));
            break;
        }
    }
    return m_out;
}

qsizetype TerminalGuard::pieceEnd(QByteArrayView output, qsizetype at, qsizetype limit)
{
    // A few bytes more at most: the parser copies a piece's length of code points onto the
    // stack, and a run of escapes does not need it (only one in a string does, and that is
    // never next to another).
    qsizetype end = qMin(output.size(), at + limit);
    for (int extra = 0; extra < 4 && end < output.size(); ++extra) {
        if (output[end - 1] != escape && (uchar(output[end]) & 0xC0) != 0x80)
            break;
        ++end;
    }
    return end;
}

void TerminalGuard::text(uchar c)
{
    if (c >= 0x80 && c <= 0xBF) {
        if (m_missing == 0) {
            m_out += replacement;
            m_repeatable = true;
            return;
        }
        m_codePoint = (m_codePoint << 6) | (c & 0x3F);
        if (--m_missing == 0)
            finishCodePoint();
        return;
    }
    dropPartialCodePoint();
    if (c < 0x80) {
        m_out += char(c);
        m_repeatable = true;
    } else if (c >= 0xC2 && c <= 0xDF) {
        m_codePoint = c & 0x1F;
        m_length = 2;
        m_missing = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        m_codePoint = c & 0x0F;
        m_length = 3;
        m_missing = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
        m_codePoint = c & 0x07;
        m_length = 4;
        m_missing = 3;
    } else {
        m_out += replacement;
        m_repeatable = true;
    }
}

void TerminalGuard::endString(char bell)
{
    m_state = State::Text;
    if (!m_dcs) {
        if (bell)
            m_out += bell;
        else
            m_out += "\x1b\\";
        return;
    }
    // libvterm answers these status requests; any other one it answers by formatting the
    // request's length as a string pointer.
    const QByteArray request = *std::exchange(m_dcs, std::nullopt);
    if (request == "$qm" || request == "$qr" || request == "$qs" || request == "$q q" || request == "$q\"q") {
        m_out += "\x1bP";
        m_out += request;
        m_out += "\x1b\\";
    }
}

void TerminalGuard::finishCodePoint()
{
    const char32_t c = m_codePoint;
    const char32_t least = m_length == 2 ? 0x80 : m_length == 3 ? 0x800 : 0x10000;
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0x80 && c <= 0x9F)) {
        m_out += replacement;
        m_repeatable = true;
        return;
    }
    appendUtf8(m_out, c);
    m_repeatable = takesOneColumn(c);
}

void TerminalGuard::dropPartialCodePoint()
{
    if (m_missing == 0)
        return;
    m_missing = 0;
    m_out += replacement;
    m_repeatable = true;
}

void TerminalGuard::endParameter(bool separator, char byte)
{
    if (m_parameter < mostParameters) {
        if (m_digits) {
            char digits[8];
            int n = 0;
            for (int v = m_value; n == 0 || v > 0; v /= 10)
                digits[n++] = char('0' + v % 10);
            while (n > 0)
                m_out += digits[--n];
        }
        if (separator && m_parameter + 1 < mostParameters)
            m_out += byte;
    }
    if (separator)
        ++m_parameter;
    m_value = 0;
    m_digits = false;
}
