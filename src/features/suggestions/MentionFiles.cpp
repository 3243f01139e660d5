/*
 * Turns a list of paths into search entries once, then answers each query with a single pass over
 * them. m_entries runs parallel to m_paths, so an entry's position is also the position that
 * rank() returns. fileName() and folder() trim trailing slashes the same way, so the two always
 * split a path at the same place.
 */
#include "features/suggestions/MentionFiles.h"

#include "shared/text/Text.h"

#include <QVarLengthArray>

#include <algorithm>
#include <tuple>

namespace {

QStringView withoutTrailingSlashes(QStringView path)
{
    // The size check keeps a lone "/" as it is; "lib//" becomes "lib".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

MentionFiles::MentionFiles(QStringList paths)
    : m_paths(std::move(paths))
{
    m_entries.reserve(m_paths.size());
    for (const QString& path : std::as_const(m_paths)) {
        Entry entry;
        entry.lowered = path.toLower();
        // Lowercasing may change lengths, so the name is found again in the lowered form
        // ("/" maps to itself and nothing else maps to "/").
        const QStringView name = fileName(entry.lowered);
        // The name is a view into the lowered string, so the pointer difference is its offset. An
        // offset stays valid wherever the entry is later moved.
        entry.nameStart = name.data() - entry.lowered.constData();
        entry.nameLength = name.size();
        entry.characters = Text::length(path);
        m_entries.append(std::move(entry));
    }
}

QList<qsizetype> MentionFiles::rank(QStringView loweredQuery, qsizetype limit) const
{
    struct Candidate {
        bool nameMatches;
        qsizetype characters;
        qsizetype index;
        // Lower is better; the index makes the order total, hence stable.
        bool operator<(const Candidate& other) const
        {
            return std::tuple(!nameMatches, characters, index)
                < std::tuple(!other.nameMatches, other.characters, other.index);
        }
    };
    if (limit <= 0)
        return {};

    // The best so far, sorted; only `limit` of them are ever kept.
    QVarLengthArray<Candidate, 16> best;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        if (!QStringView(entry.lowered).contains(loweredQuery))
            continue;
        const QStringView name = QStringView(entry.lowered).sliced(entry.nameStart, entry.nameLength);
        const Candidate candidate{name.startsWith(loweredQuery), entry.characters, i};
        // Once the list is full, a candidate must beat the current worst to enter, and that worst
        // one makes room. With a limit of 2 and kept lengths 5 and 9, a length of 7 replaces the
        // 9, if all three match by name.
        if (best.size() == limit && !(candidate < best.back()))
            continue;
        if (best.size() == limit)
            best.removeLast();
        best.insert(std::upper_bound(best.begin(), best.end(), candidate), candidate);
    }

    QList<qsizetype> result;
    result.reserve(best.size());
    for (const Candidate& c : best)
        result.append(c.index);
    return result;
}

QStringView MentionFiles::fileName(QStringView path)
{
    path = withoutTrailingSlashes(path);
    // Without a slash lastIndexOf() gives -1, so the slice starts at 0 and the whole path is the
    // name.
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

QStringView MentionFiles::folder(QStringView path)
{
    path = withoutTrailingSlashes(path);
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    // A slash at the very front is itself the folder: "/a" gives "/", while "src/lib/" gives
    // "src".
    return slash == 0 ? path.first(1) : path.first(slash);
}
