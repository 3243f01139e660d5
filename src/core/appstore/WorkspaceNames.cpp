/*
 * Supplies names for new workspaces without recording which are in use: `next` relies wholly on
 * the set its caller passes. It draws from a shuffled copy of the pool before turning to numbered
 * names, while `slug` works separately on typed text.
 */
#include "core/appstore/WorkspaceNames.h"

#include "shared/text/Text.h"

#include <QRandomGenerator>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace WorkspaceNames {

const QStringList& pool()
{
    static const QStringList names{
        u"altair"_s,   u"antares"_s,  u"arcturus"_s,
        u"bellatrix"_s, u"betelgeuse"_s, u"canopus"_s,
        u"capella"_s,  u"castor"_s,   u"deneb"_s,
        u"electra"_s,  u"fomalhaut"_s, u"hadar"_s,
        u"izar"_s,     u"kochab"_s,   u"lyra"_s,
        u"maia"_s,     u"merak"_s,    u"mira"_s,
        u"mizar"_s,    u"nashira"_s,  u"orion"_s,
        u"pollux"_s,   u"polaris"_s,  u"procyon"_s,
        u"rigel"_s,    u"regulus"_s,  u"sabik"_s,
        u"sirius"_s,   u"spica"_s,    u"tarazed"_s,
        u"thuban"_s,   u"vega"_s,     u"wezen"_s,
        u"zosma"_s,
    };
    return names;
}

QString slug(const QString& text)
{
    // A separator only closes the current piece, so "Fix  login #42!" gives fix, login and 42,
    // joined as "fix-login-42".
    QStringList pieces;
    QString piece;
    for (const QString& character : Text::characters(text.toLower())) {
        if (Text::isAlphabetic(character) || Text::isNumber(character)) {
            piece += character;
        } else if (!piece.isEmpty()) {
            pieces.append(piece);
            piece.clear();
        }
    }
    // Text that ends in a letter or number has no separator to close its last piece.
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces.join(u'-');
}

QString next(const QSet<QString>& taken)
{
    QRandomGenerator* random = QRandomGenerator::system();
    QStringList shuffled = pool();
    std::shuffle(shuffled.begin(), shuffled.end(), *random);
    for (const QString& name : std::as_const(shuffled)) {
        if (!taken.contains(name))
            return name;
    }
    // The number rises even when the star changes: after a taken "vega-2" comes perhaps "lyra-3".
    // A finite set cannot hold every candidate, so the loop ends.
    for (qint64 n = 2;; ++n) {
        const QString candidate =
            pool().at(random->bounded(int(pool().size()))) + u'-' + QString::number(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

} // namespace WorkspaceNames
