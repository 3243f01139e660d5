#include "shared/websnippet/DiagramDrawings.h"

#include <QCache>

namespace DiagramDrawings {

namespace {

// In characters of markup: a diagram is some tens of thousands.
QCache<QString, QString>& drawings()
{
    static QCache<QString, QString> cache(4 * 1024 * 1024);
    return cache;
}

} // namespace

void keep(const QString& page, const QString& markup)
{
    if (markup.isEmpty())
        return;
    drawings().insert(page, new QString(markup), qMax<qsizetype>(1, page.size() + markup.size()));
}

QString find(const QString& page)
{
    const QString* markup = drawings().object(page);
    return markup ? *markup : QString();
}

} // namespace DiagramDrawings
