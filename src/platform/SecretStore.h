#pragma once

#include <QString>

#include <optional>

// Where the tokens are kept: one secret per key, under the app's own service name.
// Implementations report nothing: a refused write leaves no secret behind, and a read
// that cannot be served gives none, so that the caller reacts as to a missing token.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    virtual std::optional<QString> get(const QString& key) = 0;

    // Replaces what the key held; none deletes it.
    virtual void set(const std::optional<QString>& value, const QString& key) = 0;
};
