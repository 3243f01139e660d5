#pragma once

#include <QString>
#include <QStringView>

// The named character references of HTML, as inline Markdown resolves them.
namespace HtmlEntities {

// The characters for a name given without "&" and ";", or a null string when unknown.
QString lookup(QStringView name);

} // namespace HtmlEntities
