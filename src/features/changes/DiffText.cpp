/*
 * Turns the text of a unified diff into numbered rows and pairs those rows for the side-by-side
 * layout. The parser walks the lines once with two counters, which a hunk header sets and the
 * lines after it advance. Pairing works on positions in the row list, and the variant that copies
 * rows is built from those positions, so the two agree. Number parsing is shared by the hunk
 * headers and the lookup of a comment's line.
 */
#include "features/changes/DiffText.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// An optional sign and ASCII digits within 64 bits; anything else is no number.
std::optional<qint64> decimal(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-'))
        negative = text.at(i++) == u'-';
    if (i == text.size())
        return std::nullopt;
    // The negative range reaches one further: a magnitude of 9223372036854775808 is allowed after
    // a minus, but only 9223372036854775807 without one.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = c - u'0';
        // Tested before multiplying, so the value can't wrap. With the positive limit,
        // 922337203685477580 may still take a 7 but not an 8.
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    // Negating as unsigned also works for the lowest 64-bit value, whose magnitude has no signed
    // counterpart.
    return negative ? qint64(0 - value) : qint64(value);
}

// "-12,7" or "+12": the number after the marker and before the first comma; 0 when
// there is none.
qint64 startLine(QStringView part)
{
    for (QStringView piece : part.mid(1).tokenize(u',', Qt::SkipEmptyParts))
        return decimal(piece).value_or(0);
    return 0;
}

// Counters follow the file's lines; a header near the 64-bit limit must not overflow them.
qint64 next(qint64 counter) { return qint64(quint64(counter) + 1); }

} // namespace

QString DiffText::truncationNotice() { return u"\u2026 diff truncated"_s; }

QList<DiffText::Row> DiffText::parse(QStringView diff)
{
    QList<Row> rows;
    qint64 oldCounter = 0;
    qint64 newCounter = 0;
    qsizetype start = 0;
    for (bool more = true; more;) {
        const qsizetype end = diff.indexOf(u'\n', start);
        more = end >= 0;
        const QStringView piece = diff.mid(start, (more ? end : diff.size()) - start);
        start = end + 1;
        // A final line feed ends the last line; no empty line follows it.
        if (!more && piece.isEmpty())
            break;

        const bool header = piece.startsWith(u"@@");
        // An empty line gives a null QChar, which matches no marker, so inside a hunk it becomes
        // an empty context row.
        const QChar first = piece.isEmpty() ? QChar() : piece.front();
        // The first row added is always a header, so an empty list means that none has been met
        // yet. This keeps a line such as "--- a/file" from being read as a removed one.
        if (!header && (rows.isEmpty() || first == u'\\'))
            continue;
        // Only a row that would be dropped makes the notice: a diff of exactly the limit
        // is whole.
        if (rows.size() == rowLimit) {
            // The notice comes on top of the limit, and its hunk flag keeps it without a line
            // number.
            rows.append({{}, {}, u' ', truncationNotice(), true});
            return rows;
        }

        if (header) {
            // "@@ -12,7 +14,8 @@ name" yields "@@", "-12,7" and "+14,8", so the counters become 12
            // and 14. With fewer than three parts the counters run on, and the header still
            // becomes a row.
            QStringView parts[3];
            int found = 0;
            for (QStringView part : piece.tokenize(u' ', Qt::SkipEmptyParts)) {
                parts[found++] = part;
                if (found == 3)
                    break;
            }
            if (found == 3) {
                oldCounter = startLine(parts[1]);
                newCounter = startLine(parts[2]);
            }
            rows.append({{}, {}, u' ', piece.toString(), true});
        } else if (first == u'+') {
            rows.append({{}, QString::number(newCounter), u'+', piece.mid(1).toString(), false});
            newCounter = next(newCounter);
        } else if (first == u'-') {
            rows.append({QString::number(oldCounter), {}, minusSign, piece.mid(1).toString(), false});
            oldCounter = next(oldCounter);
        } else {
            rows.append({QString::number(oldCounter), QString::number(newCounter), u' ', piece.mid(1).toString(),
                         false});
            oldCounter = next(oldCounter);
            newCounter = next(newCounter);
        }
    }
    return rows;
}

QList<std::pair<qsizetype, qsizetype>> DiffText::pairIndexes(const QList<Row>& rows)
{
    QList<std::pair<qsizetype, qsizetype>> result;
    result.reserve(rows.size());
    qsizetype i = 0;
    while (i < rows.size()) {
        const Row& row = rows.at(i);
        if (row.hunk || row.sign == u' ') {
            result.append({i, i});
            ++i;
            continue;
        }
        // Removed rows and the added rows right after them form one block, matched in order, with
        // -1 filling the shorter side. Removed rows 3 and 4 followed by added row 5 give (3, 5)
        // and (4, -1).
        const qsizetype removedStart = i;
        while (i < rows.size() && !rows.at(i).hunk && rows.at(i).sign == minusSign)
            ++i;
        const qsizetype removed = i - removedStart;
        const qsizetype addedStart = i;
        while (i < rows.size() && !rows.at(i).hunk && rows.at(i).sign == u'+')
            ++i;
        const qsizetype added = i - addedStart;
        for (qsizetype k = 0; k < std::max(removed, added); ++k)
            result.append({k < removed ? removedStart + k : -1, k < added ? addedStart + k : -1});
        // A sign that parse() never gives would stall the walk: such a row stands alone.
        if (removed == 0 && added == 0) {
            result.append({i, i});
            ++i;
        }
    }
    return result;
}

QList<DiffText::Pair> DiffText::pairs(const QList<Row>& rows)
{
    QList<Pair> result;
    const auto indexes = pairIndexes(rows);
    result.reserve(indexes.size());
    for (const auto& [left, right] : indexes) {
        Pair pair;
        if (left >= 0)
            pair.left = rows.at(left);
        if (right >= 0)
            pair.right = rows.at(right);
        result.append(std::move(pair));
    }
    return result;
}

std::optional<qint64> DiffText::lineNumber(const Row& row)
{
    if (row.hunk)
        return std::nullopt;
    return decimal(row.newLine.isEmpty() ? QStringView(row.oldLine) : QStringView(row.newLine));
}
