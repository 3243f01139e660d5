#pragma once

#include <QString>

// Points HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR and
// TMPDIR at a fresh temporary folder, so that nothing run afterwards in this process
// (or in its children) can reach the real user's files, settings or keyring files, and
// points QUILLMERE_CLOUD_HOST at a loopback port where nothing listens.
// Call before the application object exists. The folder is removed at exit.
namespace TestIsolation {

// Returns the new root; calling it again returns the same root.
QString enter();

QString root();

// The value an environment variable had before enter() replaced it (empty when unset).
QString original(const char* name);

} // namespace TestIsolation
