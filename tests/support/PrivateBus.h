/*
 * Runs a dbus-daemon as a child process, reads its address from its output and opens named
 * connections to it, which the destructor closes before ending the daemon.
 */
#pragma once

#include "EventWait.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>

// A session bus of the test's own, so that no desktop service can answer but the test's.
class PrivateBus {
public:
    PrivateBus()
    {
        using namespace Qt::StringLiterals;
        m_daemon.setStandardErrorFile(QProcess::nullDevice());
        // Without forking, the daemon stays this QProcess's own child, so terminate() reaches it.
        m_daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        // A failed start or a timeout leaves the address empty, and ok() false.
        if (m_daemon.waitForStarted(-1) && m_daemon.waitForReadyRead(EventWait::defaultTimeoutMs))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        for (const QString& name : m_names)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    QDBusConnection connect(const QString& name)
    {
        // Qt keeps connections by name for the whole process; a name still in use returns its
        // existing connection.
        m_names << name;
        return QDBusConnection::connectToBus(m_address, name);
    }
    bool ok() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};
