#pragma once

#include <QString>

#include <optional>

class SecretStore;

// The tokens' store for the whole app: "access_token" and "refresh_token". It reads and
// writes through one SecretStore, an in-memory one unless another is installed.
// GUI thread only.
namespace Keychain {

std::optional<QString> get(const QString& key);

// Stores the value under the key, replacing what was there; none deletes it.
void set(const std::optional<QString>& value, const QString& key);

// Makes the store the one in use (not owned; it must outlive its use); null goes back to
// the in-memory store.
void install(SecretStore* store);

// The store installed, or null while the in-memory one is in use.
SecretStore* installed();

} // namespace Keychain
