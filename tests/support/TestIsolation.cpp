#include "TestIsolation.h"

#include "shared/cloud/InMemorySecretStore.h"
#include "shared/cloud/Keychain.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace TestIsolation {

namespace {
QTemporaryDir* g_dir = nullptr;
QHash<QByteArray, QString> g_original;

void point(const char* name, const QString& path, QFile::Permissions perms)
{
    g_original.insert(name, qEnvironmentVariable(name));
    QDir().mkpath(path);
    QFile::setPermissions(path, perms);
    qputenv(name, QFile::encodeName(path));
}
} // namespace

QString enter()
{
    if (g_dir)
        return g_dir->path();
    g_dir = new QTemporaryDir(QDir::tempPath() + u"/quillmere-test-XXXXXX"_s);
    if (!g_dir->isValid())
        qFatal("TestIsolation: cannot create a temporary folder");
    std::atexit([] { delete g_dir; g_dir = nullptr; });

    const QString r = g_dir->path();
    const auto priv = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    point("HOME", r + u"/home"_s, priv);
    point("XDG_DATA_HOME", r + u"/home/.local/share"_s, priv);
    point("XDG_CONFIG_HOME", r + u"/home/.config"_s, priv);
    point("XDG_CACHE_HOME", r + u"/home/.cache"_s, priv);
    point("XDG_RUNTIME_DIR", r + u"/runtime"_s, priv);
    point("TMPDIR", r + u"/tmp"_s, priv);
    // Git must not read the user's or the machine's configuration either.
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
    // Nor the real cloud service: nothing listens on this port. A test that talks to the
    // service sets its own fake's address before the first use.
    g_original.insert("QUILLMERE_CLOUD_HOST", qEnvironmentVariable("QUILLMERE_CLOUD_HOST"));
    qputenv("QUILLMERE_CLOUD_HOST", "http://127.0.0.1:1");
    // The application's keyring store would reach the desktop's Secret Service, which
    // keeps its items in the real home folder.
    static InMemorySecretStore secrets;
    Keychain::install(&secrets);
    return r;
}

QString root() { return g_dir ? g_dir->path() : QString(); }

QString original(const char* name) { return g_original.value(name); }

} // namespace TestIsolation
