#include "shared/text/InlineMath.h"

#include "shared/text/Text.h"

using namespace Qt::StringLiterals;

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
    if (!text.contains(u'$') && !text.contains(u"\\("_s))
        return {Piece::plain(text)};

    // Whole characters: a "$" that carries a combining mark is no dollar sign.
    const QStringList ch = Text::characters(text);
    const qsizetype n = ch.size();
    const auto is = [&](qsizetype at, QStringView what) { return at >= 0 && at < n && ch[at] == what; };
    const auto join = [&](qsizetype from, qsizetype to) {
        QString out;
        for (qsizetype k = from; k < to; ++k)
            out += ch[k];
        return out;
    };

    QList<Piece> pieces;
    QString buffer;
    const auto flush = [&] {
        if (!buffer.isEmpty())
            pieces.append(Piece::plain(buffer));
        buffer.clear();
    };

    // Where the last "\)" starts: an opener after it has no closer, and is text at once
    // instead of a scan to the end for each of many.
    qsizetype lastClose = -1;
    for (qsizetype k = n - 2; k >= 0 && lastClose < 0; --k) {
        if (ch[k] == u"\\" && ch[k + 1] == u")")
            lastClose = k;
    }

    bool inCode = false;
    qsizetype i = 0;
    while (i < n) {
        const QString& c = ch[i];
        if (c == u"`") {
            // Backticks stay in the text: the inline Markdown makes code spans of them.
            inCode = !inCode;
            buffer += c;
            ++i;
            continue;
        }
        if (!inCode) {
            if (c == u"\\" && is(i + 1, u"(") && lastClose >= i + 2) {
                qsizetype close = -1;
                for (qsizetype k = i + 2; k + 1 < n; ++k) {
                    if (ch[k] == u"\\" && ch[k + 1] == u")") {
                        close = k;
                        break;
                    }
                }
                if (close >= 0) {
                    flush();
                    pieces.append(Piece::math(join(i + 2, close), Delimiter::parenthesis));
                    i = close + 2;
                    continue;
                }
            } else if (c == u"$") {
                const bool unescaped = i == 0 || ch[i - 1] != u"\\";
                const bool opens = i + 1 < n && ch[i + 1] != u" " && ch[i + 1] != u"$";
                qsizetype close = -1;
                if (unescaped && opens) {
                    for (qsizetype k = i + 1; k < n; ++k) {
                        if (ch[k] == u"$") {
                            close = k;
                            break;
                        }
                    }
                }
                if (close > 0 && ch[close - 1] != u" ") {
                    bool oneLine = true;
                    for (qsizetype k = i + 1; k < close && oneLine; ++k)
                        oneLine = !ch[k].contains(u'\n');
                    const bool numberAfter = close + 1 < n && Text::isNumber(ch[close + 1]);
                    if (oneLine && !numberAfter) {
                        flush();
                        pieces.append(Piece::math(join(i + 1, close), Delimiter::dollar));
                        i = close + 1;
                        continue;
                    }
                }
            }
        }
        buffer += c;
        ++i;
    }
    flush();
    return pieces;
}
