/*
 * Points this process's home, XDG and temporary folders into one fresh temporary folder, which is
 * removed at normal exit. The first enter() does the work and later calls return the same root;
 * original() still gives the values that were replaced.
 */
#include "platform/TestIsolation.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <cstdlib>

namespace TestIsolation {

namespace {
QTemporaryDir* g_dir = nullptr;
QHash<QByteArray, QString> g_original;

void point(const char* name, const QString& path, QFile::Permissions perms)
{
    // Read before qputenv() below overwrites it; a variable that was unset is kept as an empty
    // string.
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
    // Made before TMPDIR is redirected below, because tempPath() reads that variable: the root
    // lies in the real temporary folder.
    g_dir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/quillmere-test-XXXXXX"));
    if (!g_dir->isValid())
        qFatal("TestIsolation: cannot create a temporary folder");
    std::atexit([] { delete g_dir; g_dir = nullptr; });

    const QString r = g_dir->path();
    const auto priv = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    point("HOME", r + QStringLiteral("/home"), priv);
    point("XDG_DATA_HOME", r + QStringLiteral("/home/.local/share"), priv);
    point("XDG_CONFIG_HOME", r + QStringLiteral("/home/.config"), priv);
    point("XDG_CACHE_HOME", r + QStringLiteral("/home/.cache"), priv);
    point("XDG_RUNTIME_DIR", r + QStringLiteral("/runtime"), priv);
    point("TMPDIR", r + QStringLiteral("/tmp"), priv);
    // Git must not read the user's or the machine's configuration either.
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
    return r;
}

QString root() { return g_dir ? g_dir->path() : QString(); }

QString original(const char* name) { return g_original.value(name); }

} // namespace TestIsolation
