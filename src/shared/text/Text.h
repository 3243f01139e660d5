#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

struct UBreakIterator;

// Text as the user sees it. Lengths, limits and cuts count user-perceived characters
// (extended grapheme clusters), never UTF-16 units, and a cut keeps whole characters.
namespace Text {

// Characters follow the Unicode rules for extended grapheme clusters (ICU's).
//
// Counting and cutting cost work near the cut, not the size of the text: a prefix or a
// "more than N characters" test walks N characters from the start and a suffix N from
// the end, so a cut of a multi-megabyte output reads only the part it keeps.

// The number of characters.
qsizetype length(QStringView text);

// min(length(text), limit), walking no further than `limit` characters.
qsizetype lengthUpTo(QStringView text, qsizetype limit);

// Whether the text has more than `count` characters; reads only about `count` of them.
bool exceeds(QStringView text, qsizetype count);

// The first `count` characters (all of them when there are fewer; none for count <= 0).
QString prefix(QStringView text, qsizetype count);

// The last `count` characters (all of them when there are fewer; none for count <= 0).
QString suffix(QStringView text, qsizetype count);

// The text cut into its characters, in order.
QStringList characters(QStringView text);

// Steps through a text's characters by their boundaries, without cutting it into strings.
// Boundaries between two ASCII units need no lookup; elsewhere ICU's rules decide, with
// the whole text in view. Cursors on one thread share ICU's iterator, each setting its
// own text again when another used it last. The text must outlive the cursor.
class CharacterCursor {
public:
    explicit CharacterCursor(QStringView text);
    ~CharacterCursor();
    CharacterCursor(const CharacterCursor&) = delete;
    CharacterCursor& operator=(const CharacterCursor&) = delete;

    qsizetype size() const { return m_text.size(); }
    // The boundary after `at`, which is a boundary before the end.
    qsizetype next(qsizetype at);
    // The boundary before `at`, which is a boundary after the start.
    qsizetype previous(qsizetype at);

private:
    UBreakIterator* iterator();

    QStringView m_text;
    UBreakIterator* m_icu = nullptr;
    bool m_failed = false;
};

// The first Unicode scalar of a text; 0 for an empty text.
char32_t firstScalar(QStringView text);

// Blanks: space, tab and the other Unicode space separators (category Zs); no line breaks.
bool isBlank(char32_t c);
// Blanks plus line breaks: LF, VT, FF, CR, NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR.
bool isWhitespace(char32_t c);

// Removes the terminal control sequences that colour text, erase lines and move or hide
// the cursor: ESC "[", parameter bytes (digits, ";", "?"), intermediate bytes (space to
// "/") and one final byte ("@" to "~") — the expression ESC\[[0-9;?]*[ -/]*[@-~].
// Everything else stays, other escape sequences (ESC "]" …) and carriage returns too.
QString removeControlSequences(QStringView text);

// Whether a field holds nothing but spaces and tabs (or nothing): what a field needs before
// its action is offered. Line breaks and other white space count as text.
bool isBlankField(QStringView text);
// Removes the spaces and tabs at both ends and nothing else: a field's text as its action
// takes it, never empty unless isBlankField.
QString trimField(QStringView text);

// Removes blanks from both ends; line breaks and carriage returns stay.
QString trimBlanks(QStringView text);
// Removes blanks and line breaks from both ends.
QString trimWhitespace(QStringView text);

// A scalar with a Unicode numeric value: the digits of any script, superscripts,
// vulgar fractions, Roman numerals, CJK numerals and the like.
bool isNumber(char32_t c);
// A character is a number when its first scalar is one.
bool isNumber(QStringView character);

// A scalar with the Unicode Alphabetic property (letters of any script and the marks
// and numerals that behave as letters).
bool isAlphabetic(char32_t c);
// A character is alphabetic when its first scalar is.
bool isAlphabetic(QStringView character);

} // namespace Text
