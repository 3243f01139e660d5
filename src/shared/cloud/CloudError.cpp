/*
 * Supplies the general sentence for failures without a wording of their own.
 */
#include "shared/cloud/CloudError.h"

using namespace Qt::StringLiterals;

QString CloudError::fallback() { return u"Something went wrong. Try again."_s; }
