#pragma once

#include "EventWait.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// Runs the desktop portal's stand-in (PortalSettingsHelper) on a given bus and changes its
// values as a desktop would. Each change returns once the helper has sent the signal.
class PortalSettingsProcess {
public:
    bool start(const QString& busAddress, uint colorScheme)
    {
        using namespace Qt::StringLiterals;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, busAddress);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QString::fromUtf8(QUILLMERE_PORTAL_SETTINGS_HELPER), {QString::number(colorScheme)});
        return waitFor("ready");
    }
    ~PortalSettingsProcess()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    bool setColorScheme(uint value) { return send("color-scheme " + QByteArray::number(value)); }
    bool setAccent(double r, double g, double b)
    {
        return send("accent-color " + QByteArray::number(r) + ' ' + QByteArray::number(g) + ' '
                    + QByteArray::number(b));
    }

private:
    bool send(const QByteArray& line)
    {
        m_process.write(line + '\n');
        return waitFor("sent");
    }
    bool waitFor(const QByteArray& word)
    {
        while (!m_process.canReadLine()) {
            // The helper's start, and its first message on the bus, can take long on a loaded machine.
            if (m_process.state() == QProcess::NotRunning
                || !m_process.waitForReadyRead(EventWait::defaultTimeoutMs))
                return false;
        }
        return m_process.readLine().trimmed() == word;
    }

    QProcess m_process;
};
