#pragma once

#include "core/appstore/AppStore.h"
#include "platform/LauncherBadge.h"
#include "platform/UserDefaults.h"
#include "shared/models/JsonCoding.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QTest>
#include <QVariantMap>

// The store with its mutators opened up, so that a test can put it into a state that
// the operations of other layers (turns, runs) would otherwise have to produce.
class TestStore : public AppStore {
public:
    using AppStore::AppStore;
    using AppStore::persistTranscript;
    using AppStore::setProcess;
    using AppStore::setQueued;
    using AppStore::setRunning;
    using AppStore::setRunProcess;
    using AppStore::setUnread;
    using AppStore::transcriptAppend;
    using AppStore::transcriptPath;
    using AppStore::transcriptReplace;
    using AppStore::m_stopRequested;
};

namespace StoreFixture {

inline QString statePath() { return QDir(AppStore::supportDir()).filePath(QStringLiteral("state.json")); }

// A fresh support folder and no remembered selection.
inline void reset()
{
    QDir(AppStore::supportDir()).removeRecursively();
    AppStore::supportDir();
    UserDefaults::standard().remove(QStringLiteral("lastSelection"));
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

inline void writeState(const QList<Repo>& repos, const QList<Workspace>& workspaces)
{
    QJsonObject o{{QStringLiteral("repos"), JsonCoding::writeList(repos)},
                  {QStringLiteral("workspaces"), JsonCoding::writeList(workspaces)}};
    writeFile(statePath(), JsonCoding::encode(o));
}

inline Repo repo(const QString& name)
{
    Repo r;
    r.name = name;
    r.path = QStringLiteral("/src/") + name;
    r.defaultBranch = QStringLiteral("main");
    return r;
}

inline Workspace workspace(const Repo& r, const QString& name, double createdAt)
{
    Workspace w;
    w.repoID = r.id;
    w.name = name;
    w.branch = QStringLiteral("quillmere/") + name;
    w.baseBranch = QStringLiteral("main");
    w.path = QStringLiteral("/ws/") + name;
    w.createdAt = createdAt;
    return w;
}

// Files in the support folder whose names begin with `prefix`.
inline QStringList filesStartingWith(const QString& folder, const QString& prefix)
{
    return QDir(folder).entryList({prefix + QLatin1Char('*')}, QDir::Files, QDir::Name);
}

} // namespace StoreFixture

// Listens, on a connection of its own, for the launcher badge's signal on the session bus.
class BadgeListener : public QObject {
    Q_OBJECT
public:
    BadgeListener()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("badge-listener")))
    {
        m_bus.connect(QString(), QString(), LauncherBadge::interfaceName, QStringLiteral("Update"), this,
                      SLOT(onUpdate(QDBusMessage)));
    }
    ~BadgeListener() override { QDBusConnection::disconnectFromBus(QStringLiteral("badge-listener")); }

    bool connected() const { return m_bus.isConnected(); }

    // The badge states received so far: the count, or -1 for no badge.
    QList<qint64> counts;
    QList<QDBusMessage> messages;

    // Waits until `n` messages have arrived (a round trip through the bus).
    bool waitFor(int n, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return messages.size() >= n; }, ms);
    }

private slots:
    void onUpdate(const QDBusMessage& message)
    {
        // Other test processes on the same bus have badges of their own.
        if (message.service() != QDBusConnection::sessionBus().baseService())
            return;
        messages.append(message);
        const QVariant raw = message.arguments().value(1);
        const QVariantMap props = raw.canConvert<QDBusArgument>()
                                      ? qdbus_cast<QVariantMap>(raw.value<QDBusArgument>())
                                      : raw.toMap();
        counts.append(props.value(QStringLiteral("count-visible")).toBool()
                          ? props.value(QStringLiteral("count")).toLongLong()
                          : -1);
    }

private:
    QDBusConnection m_bus;
};
