#pragma once

#include "core/shell/ProcessEnd.h"

#include <QByteArray>

// What a failed QCOMPARE prints for the application's own value types.
inline char* toString(const ProcessEnd& end)
{
    return qstrdup(end.description().toUtf8().constData());
}
