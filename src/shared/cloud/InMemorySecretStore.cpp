/*
 * Keeps secrets in a hash, where get() cannot tell a deleted key from one never set.
 */
#include "shared/cloud/InMemorySecretStore.h"

std::optional<QString> InMemorySecretStore::get(const QString& key)
{
    const auto it = m_items.constFind(key);
    if (it == m_items.constEnd())
        return std::nullopt;
    return *it;
}

void InMemorySecretStore::set(const std::optional<QString>& value, const QString& key)
{
    // With no value this removal is the whole work.
    m_items.remove(key);
    if (value)
        m_items.insert(key, *value);
}
