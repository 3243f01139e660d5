/*
 * Maps a path to a symbol name: the extension is cut out, lower-cased and looked up in a table
 * built on the first call.
 */
#include "shared/components/FileIcon.h"

#include "shared/theme/Icons.h"

#include <QHash>

QString FileIcon::pathExtension(const QString& path)
{
    QStringView p(path);
    // Trailing slashes go first, so "src/app.ts/" still gives "ts"; the size check keeps a lone
    // "/" from being emptied.
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(u'/');
    // Without a slash the index is -1, so the whole path counts as the name.
    const QStringView name = p.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot marks a hidden file, not an extension.
    if (dot <= 0)
        return QString();
    return name.mid(dot + 1).toString();
}

QString FileIcon::symbol(const QString& fileNameOrPath)
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        const struct {
            QString symbol;
            const char* extensions;
        } rows[] = {
            {"chevron.left.forwardslash.chevron.right"_sf,
             "swift ts tsx js jsx py rs go rb java kt c cpp h m"},
            {"doc.richtext"_sf, "md mdx txt rst"},
            {"curlybraces"_sf, "json yaml yml toml plist xml"},
            {"photo"_sf, "png jpg jpeg gif webp svg ico heic"},
            {"paintbrush"_sf, "css scss less"},
            {"globe"_sf, "html htm"},
            {"cylinder"_sf, "sql"},
            {"terminal"_sf, "sh zsh bash"},
            {"lock"_sf, "lock"},
        };
        for (const auto& row : rows) {
            for (const QString& ext : QString::fromLatin1(row.extensions).split(u' '))
                t.insert(ext, row.symbol);
        }
        return t;
    }();
    // The table's keys are lower case, so "PNG" has to be lowered to find "png".
    return table.value(pathExtension(fileNameOrPath).toLower(), "doc"_sf);
}
