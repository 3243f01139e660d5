#pragma once

#include "platform/UserDefaults.h"

#include <QAtomicPointer>
#include <QDir>
#include <QFile>
#include <QString>
#include <QThread>
#include <QtGlobal>

// Puts a folder where the settings file goes, so that every write of it fails and says so,
// and notes the thread of the first write that did: a test can then tell whether a write
// ran on the main thread. The file comes back when the watch ends; what is only in memory
// stays there.
class SettingsWriteWatch {
public:
    explicit SettingsWriteWatch(UserDefaults& defaults)
        : m_defaults(defaults)
        , m_file(defaults.filePath())
        , m_aside(m_file + QLatin1StringView(".aside"))
    {
        m_defaults.waitForWrites();
        QFile::remove(m_aside);
        m_ready = QFile::rename(m_file, m_aside) && QDir().mkpath(m_file);
        writer().storeRelease(nullptr);
        previous() = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (text.startsWith(QLatin1StringView("Could not save the settings")))
                writer().testAndSetRelease(nullptr, QThread::currentThread());
            else
                previous()(type, context, text);
        });
    }
    ~SettingsWriteWatch()
    {
        m_defaults.waitForWrites();
        qInstallMessageHandler(previous());
        QDir(m_file).removeRecursively();
        QFile::rename(m_aside, m_file);
    }
    SettingsWriteWatch(const SettingsWriteWatch&) = delete;
    SettingsWriteWatch& operator=(const SettingsWriteWatch&) = delete;

    // False when the file could not be set aside: the watch sees nothing then.
    bool ready() const { return m_ready; }
    // The thread of the first write since the watch began, once the writes asked for are done;
    // null if none was tried.
    QThread* firstWriter() const
    {
        m_defaults.waitForWrites();
        return writer().loadAcquire();
    }

private:
    static QAtomicPointer<QThread>& writer()
    {
        static QAtomicPointer<QThread> thread;
        return thread;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }

    UserDefaults& m_defaults;
    const QString m_file;
    const QString m_aside;
    bool m_ready = false;
};
