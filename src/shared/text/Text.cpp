#include "shared/text/Text.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace Text {
namespace {

struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};

// One character iterator per thread, opened at first use. Setting a text copies nothing
// and computes nothing: ICU finds boundaries on demand near the offsets it is asked
// about, so a cut of a multi-megabyte text reads only the text near the cut.
UBreakIterator* characterIterator()
{
    thread_local const std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* opened = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        return std::unique_ptr<UBreakIterator, BreakIteratorCloser>(U_SUCCESS(status) ? opened : nullptr);
    }();
    return iterator.get();
}

// The cursor that set the shared iterator's text last, so that a cursor knows when it
// must set its own again.
thread_local const CharacterCursor* iteratorOwner = nullptr;

} // namespace

// (Qt's own finder is not used: it computes a table for the whole text up front, and its
// script-specific tailoring can even put a boundary inside a surrogate pair.)
CharacterCursor::CharacterCursor(QStringView text)
    : m_text(text.first(std::min<qsizetype>(text.size(), std::numeric_limits<int32_t>::max())))
{
}

CharacterCursor::~CharacterCursor()
{
    if (iteratorOwner == this)
        iteratorOwner = nullptr;
}

qsizetype CharacterCursor::next(qsizetype at)
{
    if (at + 1 >= m_text.size())
        return m_text.size();
    const char16_t a = m_text[at].unicode();
    const char16_t b = m_text[at + 1].unicode();
    if (a < 0x80 && b < 0x80)
        return a == u'\r' && b == u'\n' ? at + 2 : at + 1;
    if (UBreakIterator* icu = iterator()) {
        const int32_t found = ubrk_following(icu, int32_t(at));
        return found == UBRK_DONE ? m_text.size() : found;
    }
    return m_text[at].isHighSurrogate() && m_text[at + 1].isLowSurrogate() ? at + 2 : at + 1;
}

qsizetype CharacterCursor::previous(qsizetype at)
{
    if (at <= 1)
        return 0;
    const char16_t a = m_text[at - 2].unicode();
    const char16_t b = m_text[at - 1].unicode();
    if (a < 0x80 && b < 0x80)
        return a == u'\r' && b == u'\n' ? at - 2 : at - 1;
    if (UBreakIterator* icu = iterator()) {
        const int32_t found = ubrk_preceding(icu, int32_t(at));
        return found == UBRK_DONE ? 0 : found;
    }
    return m_text[at - 2].isHighSurrogate() && m_text[at - 1].isLowSurrogate() ? at - 2 : at - 1;
}

UBreakIterator* CharacterCursor::iterator()
{
    if (m_failed)
        return nullptr;
    if (iteratorOwner != this) {
        m_icu = characterIterator();
        UErrorCode status = U_ZERO_ERROR;
        if (m_icu)
            ubrk_setText(m_icu, reinterpret_cast<const UChar*>(m_text.utf16()), int32_t(m_text.size()), &status);
        if (!m_icu || U_FAILURE(status)) {
            m_failed = true;
            return nullptr;
        }
        iteratorOwner = this;
    }
    return m_icu;
}

namespace {

struct Walk {
    qsizetype position = 0;   // where the walk stopped
    qsizetype characters = 0; // how many characters it passed
};

// From the start, over at most `count` characters.
Walk walkForward(QStringView text, qsizetype count)
{
    CharacterCursor cursor(text);
    Walk walk;
    while (walk.characters < count && walk.position < cursor.size()) {
        walk.position = cursor.next(walk.position);
        ++walk.characters;
    }
    return walk;
}

// From the end, over at most `count` characters; `position` is where they begin.
Walk walkBackward(QStringView text, qsizetype count)
{
    CharacterCursor cursor(text);
    Walk walk{cursor.size(), 0};
    while (walk.characters < count && walk.position > 0) {
        walk.position = cursor.previous(walk.position);
        ++walk.characters;
    }
    return walk;
}

bool isParameterByte(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == u';' || c == u'?';
}

bool isIntermediateByte(QChar c)
{
    return c >= u' ' && c <= u'/';
}

bool isFinalByte(QChar c)
{
    return c >= u'@' && c <= u'~';
}

template <typename Pred>
QString trim(QStringView text, Pred keep)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Every blank and line break lies in the Basic Multilingual Plane, so surrogates
    // are never trimmed and the code units can be tested one by one.
    while (begin < end && !keep(text[begin].unicode()))
        ++begin;
    while (end > begin && !keep(text[end - 1].unicode()))
        --end;
    return text.mid(begin, end - begin).toString();
}

} // namespace

qsizetype length(QStringView text)
{
    return walkForward(text, text.size()).characters;
}

qsizetype lengthUpTo(QStringView text, qsizetype limit)
{
    return walkForward(text, limit).characters;
}

bool exceeds(QStringView text, qsizetype count)
{
    if (text.size() <= count)
        return false;
    return walkForward(text, count).position < text.size();
}

QString prefix(QStringView text, qsizetype count)
{
    if (count <= 0)
        return {};
    if (count >= text.size())
        return text.toString();
    return text.left(walkForward(text, count).position).toString();
}

QString suffix(QStringView text, qsizetype count)
{
    if (count <= 0)
        return {};
    if (count >= text.size())
        return text.toString();
    return text.mid(walkBackward(text, count).position).toString();
}

QStringList characters(QStringView text)
{
    QStringList result;
    CharacterCursor cursor(text);
    for (qsizetype from = 0; from < cursor.size();) {
        const qsizetype to = cursor.next(from);
        result.append(text.sliced(from, to - from).toString());
        from = to;
    }
    return result;
}

QString removeControlSequences(QStringView text)
{
    constexpr QChar escape = u'\x1B';
    QString result;
    qsizetype copied = 0;
    qsizetype at = text.indexOf(escape);
    while (at >= 0 && at + 1 < text.size()) {
        qsizetype end = at + 1;
        if (text[end] == u'[') {
            ++end;
            // The three byte classes are disjoint, so the expression's greedy runs need
            // no backtracking: a sequence matches exactly when a final byte follows them.
            while (end < text.size() && isParameterByte(text[end]))
                ++end;
            while (end < text.size() && isIntermediateByte(text[end]))
                ++end;
            if (end < text.size() && isFinalByte(text[end])) {
                if (copied == 0)
                    result.reserve(text.size());
                result.append(text.sliced(copied, at - copied));
                copied = end + 1;
                at = text.indexOf(escape, copied);
                continue;
            }
        }
        at = text.indexOf(escape, at + 1);
    }
    if (copied == 0)
        return text.toString();
    result.append(text.sliced(copied));
    return result;
}

char32_t firstScalar(QStringView text)
{
    if (text.isEmpty())
        return 0;
    const QChar first = text[0];
    if (first.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, text[1]);
    return first.unicode();
}

bool isBlank(char32_t c)
{
    return c == u'\t' || QChar::category(c) == QChar::Separator_Space;
}

bool isWhitespace(char32_t c)
{
    return isBlank(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

namespace {
bool isSpaceOrTab(QChar c) { return c == u' ' || c == u'\t'; }
} // namespace

bool isBlankField(QStringView text) { return std::all_of(text.begin(), text.end(), isSpaceOrTab); }

QString trimField(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isSpaceOrTab(text.at(from)))
        ++from;
    while (to > from && isSpaceOrTab(text.at(to - 1)))
        --to;
    return text.sliced(from, to - from).toString();
}

QString trimBlanks(QStringView text)
{
    return trim(text, [](char32_t c) { return !isBlank(c); });
}

QString trimWhitespace(QStringView text)
{
    return trim(text, [](char32_t c) { return !isWhitespace(c); });
}

bool isNumber(char32_t c)
{
    return u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isNumber(QStringView character)
{
    return !character.isEmpty() && isNumber(firstScalar(character));
}

bool isAlphabetic(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC);
}

bool isAlphabetic(QStringView character)
{
    return !character.isEmpty() && isAlphabetic(firstScalar(character));
}

} // namespace Text
