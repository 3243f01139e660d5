#include "shared/math/UnavailableTypesetter.h"

MathTypesetter::Result UnavailableTypesetter::typeset(const QString&, qreal, const QColor&, Style)
{
    return Error{QStringLiteral("No math typesetter is available.")};
}
