#include "core/appstore/WorkspaceNames.h"

#include "shared/text/Text.h"

#include <QRandomGenerator>

#include <algorithm>

namespace WorkspaceNames {

const QStringList& pool()
{
    static const QStringList names{
        QStringLiteral("altair"),   QStringLiteral("antares"),  QStringLiteral("arcturus"),
        QStringLiteral("bellatrix"), QStringLiteral("betelgeuse"), QStringLiteral("canopus"),
        QStringLiteral("capella"),  QStringLiteral("castor"),   QStringLiteral("deneb"),
        QStringLiteral("electra"),  QStringLiteral("fomalhaut"), QStringLiteral("hadar"),
        QStringLiteral("izar"),     QStringLiteral("kochab"),   QStringLiteral("lyra"),
        QStringLiteral("maia"),     QStringLiteral("merak"),    QStringLiteral("mira"),
        QStringLiteral("mizar"),    QStringLiteral("nashira"),  QStringLiteral("orion"),
        QStringLiteral("pollux"),   QStringLiteral("polaris"),  QStringLiteral("procyon"),
        QStringLiteral("rigel"),    QStringLiteral("regulus"),  QStringLiteral("sabik"),
        QStringLiteral("sirius"),   QStringLiteral("spica"),    QStringLiteral("tarazed"),
        QStringLiteral("thuban"),   QStringLiteral("vega"),     QStringLiteral("wezen"),
        QStringLiteral("zosma"),
    };
    return names;
}

QString slug(const QString& text)
{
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
    for (qint64 n = 2;; ++n) {
        const QString candidate =
            pool().at(random->bounded(int(pool().size()))) + u'-' + QString::number(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

} // namespace WorkspaceNames
