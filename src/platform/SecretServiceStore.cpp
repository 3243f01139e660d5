/*
 * Serves secrets from an in-memory cache and brings the keyring into line through asynchronous
 * jobs. load starts one read per key, and readFinished fills the cache and announces loaded()
 * after the last answer. set changes the cache at once, then writes with at most one job per key
 * at a time, and writeFinished starts whatever value was queued meanwhile. When a write fails the
 * cache keeps its value, so the secret lasts as long as the store.
 */
#include "platform/SecretServiceStore.h"

#include "platform/PlatformLog.h"
#include "platform/UserDefaults.h"

#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;

namespace {

// Whether the keyring was last seen keeping a secret of ours: without one, a keyring that
// cannot be read loses nothing, which is no news to a user who never signed in.
const QString kHolds = u"keyringHoldsSecrets"_s;

} // namespace

SecretServiceStore::SecretServiceStore(QString service, QObject* parent)
    : QObject(parent)
    , m_service(std::move(service))
{
}

QString SecretServiceStore::readFailure()
{
    return u"Quillmere couldn't read your sign-in from the keyring. Sign in again to go on."_s;
}

QString SecretServiceStore::writeFailure()
{
    return u"No keyring answered, so you stay signed in until Quillmere quits."_s;
}

void SecretServiceStore::load(const QStringList& keys)
{
    if (keys.isEmpty()) {
        m_loaded = true;
        emit loaded();
        return;
    }
    m_loaded = false;
    // Added rather than assigned, so when two loads overlap, the count reaches zero only after the
    // reads of both. It is raised before any job starts.
    m_reading += keys.size();
    for (const QString& key : keys) {
        // Not a child of the store: qtkeychain's answer refers to the job, which must
        // outlive it; the job deletes itself once it has answered.
        auto* job = new QKeychain::ReadPasswordJob(m_service);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(key);
        connect(job, &QKeychain::Job::finished, this, [this, key](QKeychain::Job* done) { readFinished(key, done); });
        job->start();
    }
}

void SecretServiceStore::readFinished(const QString& key, QKeychain::Job* job)
{
    const auto* read = static_cast<QKeychain::ReadPasswordJob*>(job);
    // A key that set() has touched is newer than whatever this read brings back, so the late
    // answer must not overwrite it.
    if (!m_written.contains(key)) {
        if (read->error() == QKeychain::NoError)
            m_cache.insert(key, read->textData());
        else
            m_cache.remove(key);
    }
    // A missing entry is a normal answer: nothing was stored under that key.
    if (read->error() != QKeychain::NoError && read->error() != QKeychain::EntryNotFound) {
        qCWarning(lcPlatform) << "The keyring could not be read:" << read->error() << read->errorString();
        // Several keys can fail in one load, but the user is told once.
        if (!m_readFailed && UserDefaults::standard().boolValue(kHolds)) {
            m_readFailed = true;
            emit failed(readFailure());
        }
    }
    // Failed reads count as well, so loaded() still comes when the keyring doesn't answer.
    if (--m_reading == 0) {
        m_loaded = true;
        emit loaded();
    }
}

std::optional<QString> SecretServiceStore::get(const QString& key)
{
    const auto found = m_cache.constFind(key);
    if (found == m_cache.constEnd())
        return std::nullopt;
    return *found;
}

void SecretServiceStore::set(const std::optional<QString>& value, const QString& key)
{
    m_written.insert(key);
    if (value)
        m_cache.insert(key, *value);
    else
        m_cache.remove(key);
    const auto running = m_writes.find(key);
    // Setting A, B and C in quick succession writes A and then C; B is replaced while it waits.
    if (running != m_writes.end()) {
        // Only the latest value matters once the running write is done.
        *running = value;
        return;
    }
    // An entry in m_writes marks a running job, and its value is what waits behind it. An empty
    // outer optional means nothing waits; a filled one holding an empty inner optional means a
    // deletion waits.
    m_writes.insert(key, std::nullopt);
    startWrite(key, value);
}

void SecretServiceStore::startWrite(const QString& key, const std::optional<QString>& value)
{
    QKeychain::Job* job = nullptr;
    if (value) {
        auto* write = new QKeychain::WritePasswordJob(m_service);
        write->setTextData(*value);
        job = write;
    } else {
        job = new QKeychain::DeletePasswordJob(m_service);
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    const bool storing = value.has_value();
    connect(job, &QKeychain::Job::finished, this,
            [this, key, storing](QKeychain::Job* done) { writeFinished(key, storing, done); });
    job->start();
}

void SecretServiceStore::writeFinished(const QString& key, bool storing, QKeychain::Job* job)
{
    const QKeychain::Error error = job->error();
    // Deleting an entry that doesn't exist already has the wanted result, so it isn't treated as a
    // failure.
    if (error != QKeychain::NoError && !(error == QKeychain::EntryNotFound && !storing)) {
        qCWarning(lcPlatform) << (storing ? "The keyring refused to store a secret:" : "The keyring kept a secret:")
                              << error << job->errorString();
        // Said once: every later write meets the same keyring.
        if (storing && !m_writeFailed) {
            m_writeFailed = true;
            emit failed(writeFailure());
        }
    } else if (error == QKeychain::NoError) {
        UserDefaults::standard().setValue(kHolds, storing);
    }
    const auto entry = m_writes.find(key);
    if (entry == m_writes.end())
        return;
    // The queued value is taken out before its job starts, so a set() during that job can queue
    // another. This also runs after a failed write.
    if (const std::optional<std::optional<QString>> next = *entry) {
        *entry = std::nullopt;
        startWrite(key, *next);
        return;
    }
    // The key is released only when nothing waits, and settled() follows once no key has a job
    // left.
    m_writes.erase(entry);
    if (m_writes.isEmpty())
        emit settled();
}
