/*
 * Puts the way a child process ended into words, for messages and debug output.
 */
#include "core/shell/ProcessEnd.h"

#include <QDebug>

using namespace Qt::StringLiterals;

QString ProcessEnd::description() const
{
    switch (m_kind) {
    case Kind::exited:
        return u"exited with code "_s + QString::number(m_number);
    case Kind::killed:
        return u"killed by signal "_s + QString::number(m_number);
    case Kind::failedToStart:
        break;
    }
    return u"failed to start"_s;
}

QDebug operator<<(QDebug debug, const ProcessEnd& end)
{
    // Restores the caller's quoting when the function returns, so noquote() affects this value
    // alone.
    const QDebugStateSaver saver(debug);
    debug.noquote() << end.description();
    return debug;
}
