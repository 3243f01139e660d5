#pragma once

#include "platform/SecretStore.h"

#include <QHash>

// Secrets held for the life of the process only: for tests, and for a session without a
// secret service.
class InMemorySecretStore : public SecretStore {
public:
    std::optional<QString> get(const QString& key) override;
    void set(const std::optional<QString>& value, const QString& key) override;

    qsizetype count() const { return m_items.size(); }

private:
    QHash<QString, QString> m_items;
};
