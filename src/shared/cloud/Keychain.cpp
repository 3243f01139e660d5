/*
 * Passes each read and write to the installed store, or else to an in-memory one made on first
 * use.
 */
#include "shared/cloud/Keychain.h"

#include "shared/cloud/InMemorySecretStore.h"

namespace Keychain {
namespace {

SecretStore* g_installed = nullptr;

SecretStore& store()
{
    static InMemorySecretStore memory;
    // Chosen at each call, so install() acts at once; values already written stay in the earlier
    // store.
    return g_installed ? *g_installed : memory;
}

} // namespace

std::optional<QString> get(const QString& key) { return store().get(key); }

void set(const std::optional<QString>& value, const QString& key) { store().set(value, key); }

void install(SecretStore* store) { g_installed = store; }

SecretStore* installed() { return g_installed; }

} // namespace Keychain
