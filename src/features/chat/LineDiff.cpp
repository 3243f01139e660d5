/*
 * Compares two texts line by line and returns the rows to show. Lines are cut as views and
 * numbered, a table of common subsequence lengths is filled from the end backwards, and a walk
 * from the start then reads the rows off it. Inputs with too many line pairs skip the table.
 */
#include "features/chat/LineDiff.h"

#include <QHash>

#include <vector>

using namespace Qt::StringLiterals;

namespace LineDiff {
namespace {

QList<QStringView> splitLines(const QString& text)
{
    // Splitting an empty text would give one empty line, and a wholly new text would then show a
    // removed blank row.
    if (text.isEmpty())
        return {};
    return QStringView(text).split(u'\n');
}

Line added(QStringView text)
{
    return {u"+"_s, text.toString(), Theme::added};
}

Line removed(QStringView text)
{
    return {u"\u2212"_s, text.toString(), Theme::removed};
}

Line unchanged(QStringView text)
{
    return {u" "_s, text.toString(), Theme::subtle};
}

} // namespace

QList<Line> lines(const QString& oldText, const QString& newText)
{
    // The pieces are views into the two parameters; rows copy their text out, so the result
    // outlives them.
    const QList<QStringView> a = splitLines(oldText);
    const QList<QStringView> b = splitLines(newText);
    const qsizetype n = a.size();
    const qsizetype m = b.size();

    QList<Line> result;
    // Multiplied in 64 bits. 500 by 500 lines still get the table, 501 by 500 do not.
    if (qint64(n) * qint64(m) > kMaxPairs) {
        result.reserve(n + m);
        for (QStringView line : a)
            result.append(removed(line));
        for (QStringView line : b)
            result.append(added(line));
        return result;
    }

    // Equal lines share a number, so the table compares integers rather than strings.
    QHash<QStringView, int> numbers;
    const auto number = [&numbers](QStringView line) {
        auto it = numbers.constFind(line);
        if (it == numbers.constEnd())
            it = numbers.insert(line, int(numbers.size()));
        return it.value();
    };
    std::vector<int> x(n);
    std::vector<int> y(m);
    for (qsizetype i = 0; i < n; ++i)
        x[i] = number(a[i]);
    for (qsizetype j = 0; j < m; ++j)
        y[j] = number(b[j]);

    // L[i][j]: the length of a longest common subsequence of a[i…] and b[j…].
    const qsizetype width = m + 1;
    // One extra row and column of zeros stand for the ends of the texts, so i + 1 and j + 1 need
    // no bounds check.
    std::vector<int> table((n + 1) * width, 0);
    const auto L = [&](qsizetype i, qsizetype j) -> int& { return table[i * width + j]; };
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j)
            L(i, j) = x[i] == y[j] ? L(i + 1, j + 1) + 1 : std::max(L(i + 1, j), L(i, j + 1));
    }

    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n && j < m) {
        if (x[i] == y[j]) {
            result.append(unchanged(a[i]));
            ++i;
            // For old lines a, b and new lines a, c the walk gives unchanged a, then on a tie of 0
            // and 0 added c, and the loop below adds removed b.
            ++j;
        } else if (L(i, j + 1) >= L(i + 1, j)) {
            // A tie goes to the new text: added lines first.
            result.append(added(b[j]));
            ++j;
        } else {
            result.append(removed(a[i]));
            ++i;
        }
    }
    for (; i < n; ++i)
        result.append(removed(a[i]));
    for (; j < m; ++j)
        result.append(added(b[j]));
    return result;
}

} // namespace LineDiff
