#pragma once

#include "platform/SecretStore.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace QKeychain {
class Job;
}

// Secrets in the desktop's Secret Service (through qtkeychain): one item per key under the
// app's service name, never a plaintext copy anywhere. The keyring only answers
// asynchronously, so the keys the app needs are read once at start into a cache that
// serves every read; a write changes the cache at once and reaches the keyring in order,
// one at a time per key. A secret the keyring refuses stays in the cache for this run.
// GUI thread only.
class SecretServiceStore : public QObject, public SecretStore {
    Q_OBJECT
public:
    explicit SecretServiceStore(QString service, QObject* parent = nullptr);

    // Reads the keys into the cache; loaded() once every one has answered.
    void load(const QStringList& keys);
    bool isLoaded() const { return m_loaded; }

    std::optional<QString> get(const QString& key) override;
    void set(const std::optional<QString>& value, const QString& key) override;

    // True while a write waits or runs.
    bool isWriting() const { return !m_writes.isEmpty(); }

    static QString readFailure();
    static QString writeFailure();

signals:
    void loaded();
    // The sentence for the user, once per run each: the keyring could not be read at start
    // while it should hold a secret of ours, or it refused to keep one.
    void failed(const QString& sentence);
    // Every write so far has reached the keyring, or failed.
    void settled();

private:
    void readFinished(const QString& key, QKeychain::Job* job);
    void startWrite(const QString& key, const std::optional<QString>& value);
    void writeFinished(const QString& key, bool storing, QKeychain::Job* job);

    QString m_service;
    QHash<QString, QString> m_cache;
    // Keys written before their start-up read answered: the write wins.
    QSet<QString> m_written;
    int m_reading = 0;
    bool m_loaded = false;
    bool m_readFailed = false;
    bool m_writeFailed = false;
    // Per key the value that waits for the running write; none waits when absent.
    QHash<QString, std::optional<std::optional<QString>>> m_writes;
};
