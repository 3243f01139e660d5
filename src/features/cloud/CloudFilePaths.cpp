/*
 * Plain functions on path strings that keep no state. previewOf() builds on extension(), which in
 * turn looks at fileName() alone, so a dot in a folder name is never taken for an extension.
 */
#include "features/cloud/CloudFilePaths.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace CloudFilePaths {

bool codePointLess(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QChar x = a.at(i);
        const QChar y = b.at(i);
        if (x == y)
            continue;
        // Surrogates stand for code points above every unit outside them.
        const bool xHigh = x.isSurrogate();
        const bool yHigh = y.isSurrogate();
        // Exactly one unit is a surrogate here, and its side is the greater: U+FF01 sorts before
        // U+1F600, though the latter's first unit, 0xD83D, is below 0xFF01.
        if (xHigh != yHigh)
            return yHigh;
        return x.unicode() < y.unicode();
    }
    // All shared units are equal, so the shorter string comes first: "src/a" before "src/ab".
    return a.size() < b.size();
}

QStringList sorted(QStringList paths)
{
    std::stable_sort(paths.begin(), paths.end(), codePointLess);
    return paths;
}

bool matches(const QString& path, const QString& filter)
{
    return filter.isEmpty() || path.contains(filter, Qt::CaseInsensitive);
}

QString extension(const QString& path)
{
    const QString name = fileName(path);
    // The last dot counts, even a leading one: "a.tar.gz" gives "gz", ".gitignore" gives
    // "gitignore", and "name." gives an empty string.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

Preview previewOf(const QString& path)
{
    const QString ext = extension(path);
    if (ext == u"md"_s || ext == u"markdown"_s || ext == u"mdx"_s)
        return Preview::markdown;
    if (ext == u"html"_s || ext == u"htm"_s || ext == u"svg"_s)
        return Preview::web;
    return Preview::none;
}

QString fileName(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QString folder(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

} // namespace CloudFilePaths
