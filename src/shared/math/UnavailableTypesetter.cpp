/*
 * Answers every request with the same error, without looking at the arguments.
 */
#include "shared/math/UnavailableTypesetter.h"

using namespace Qt::StringLiterals;

MathTypesetter::Result UnavailableTypesetter::typeset(const QString&, qreal, const QColor&, Style)
{
    return Error{u"No math typesetter is available."_s};
}
