/*
 * Splits a text into plain pieces and formulas in one forward scan over character boundaries.
 * Plain text gathers between bufferStart and the scan position; once a closed formula is found,
 * that text is flushed as a piece, the formula follows, and both positions jump past the closer.
 * An opener that fails its checks stays in the gathered text, and the scan moves on by one
 * character.
 */
#include "shared/text/InlineMath.h"

#include "shared/text/Text.h"

using namespace Qt::StringLiterals;

// Equality ignores the delimiter, but here it decides the spelling: the formula x comes back as
// \(x\) or as $x$. Without it the joined sources would not match the input.
QString InlineMath::Piece::source() const
{
    if (kind == Kind::text)
        return text;
    if (delimiter == Delimiter::parenthesis)
        return u"\\("_s + text + u"\\)"_s;
    return u'$' + text + u'$';
}

QString toString(const InlineMath::Piece& piece)
{
    return (piece.isMath() ? u"math(\""_s : u"text(\""_s) + piece.text
        + u"\")"_s;
}

QList<InlineMath::Piece> InlineMath::split(const QString& text)
{
    // The early return also covers the empty text: the final flush adds nothing for an empty
    // range, so the scan would give an empty list instead of one empty piece.
    if (!text.contains(u'$') && !text.contains(u"\\("_s))
        return {Piece::plain(text)};

    // Whole characters, by their boundaries: a "$" that carries a combining mark is no
    // dollar sign. Offsets below are always character boundaries.
    Text::CharacterCursor cursor(text);
    const qsizetype n = cursor.size();
    // Matches only a character of exactly one code unit: a "$" at 4 with a combining mark ends at
    // 6, not 5, and fails.
    const auto is = [&](qsizetype at, qsizetype end, char16_t what) { return end == at + 1 && text[at] == what; };
    const auto isNext = [&](qsizetype at, char16_t what) { return at < n && is(at, cursor.next(at), what); };

    QList<Piece> pieces;
    qsizetype bufferStart = 0; // the text not yet put into a piece begins here
    const auto flush = [&](qsizetype end) {
        if (end > bufferStart)
            pieces.append(Piece::plain(text.mid(bufferStart, end - bufferStart)));
    };

    // Once a search for "\)" finds none, none lies further on either: later openers are
    // text at once instead of a scan to the end for each of many.
    bool parenthesisClosers = true;
    bool inCode = false;
    bool afterBackslash = false; // the character before is a lone backslash
    qsizetype i = 0;
    while (i < n) {
        const qsizetype end = cursor.next(i);
        if (is(i, end, u'`')) {
            // Backticks stay in the text: the inline Markdown makes code spans of them.
            inCode = !inCode;
            afterBackslash = false;
            i = end;
            continue;
        }
        if (!inCode) {
            if (is(i, end, u'\\') && parenthesisClosers && isNext(end, u'(')) {
                const qsizetype from = cursor.next(end);
                qsizetype close = -1, closeEnd = -1;
                for (qsizetype k = from; k < n;) {
                    const qsizetype kEnd = cursor.next(k);
                    if (is(k, kEnd, u'\\') && kEnd < n) {
                        const qsizetype after = cursor.next(kEnd);
                        if (is(kEnd, after, u')')) {
                            close = k;
                            closeEnd = after;
                            break;
                        }
                    }
                    k = kEnd;
                }
                if (close >= 0) {
                    flush(i);
                    pieces.append(Piece::math(text.mid(from, close - from), Delimiter::parenthesis));
                    i = bufferStart = closeEnd;
                    afterBackslash = false;
                    continue;
                }
                parenthesisClosers = false;
            } else if (is(i, end, u'$')) {
                const bool opens = end < n && !isNext(end, u' ') && !isNext(end, u'$');
                if (!afterBackslash && opens) {
                    qsizetype close = -1, closeEnd = -1, before = i;
                    bool oneLine = true;
                    // The search ends at the very next dollar sign, whether or not that one can
                    // close. A rejected opener therefore rescans only the stretch up to it, not
                    // the whole rest of the text.
                    for (qsizetype k = end; k < n;) {
                        const qsizetype kEnd = cursor.next(k);
                        if (is(k, kEnd, u'$')) {
                            close = k;
                            closeEnd = kEnd;
                            break;
                        }
                        oneLine = oneLine && !QStringView(text).sliced(k, kEnd - k).contains(u'\n');
                        before = k;
                        k = kEnd;
                    }
                    // "$5 and $10" fails here, since a space stands before the second sign.
                    // "$5-$10" passes this test but has a number right after the closer, so it
                    // stays text too.
                    if (close >= 0 && !is(before, close, u' ')) {
                        const bool numberAfter = closeEnd < n
                            && Text::isNumber(QStringView(text).sliced(closeEnd, cursor.next(closeEnd) - closeEnd));
                        if (oneLine && !numberAfter) {
                            flush(i);
                            pieces.append(Piece::math(text.mid(end, close - end), Delimiter::dollar));
                            i = bufferStart = closeEnd;
                            afterBackslash = false;
                            continue;
                        }
                    }
                }
            }
        }
        afterBackslash = is(i, end, u'\\');
        i = end;
    }
    // Adds what follows the last formula, or nothing when the text ends with one.
    flush(n);
    return pieces;
}
