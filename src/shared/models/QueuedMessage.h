#pragma once

#include "shared/models/ModelHash.h"

#include <QString>
#include <QUuid>

// A message waiting for its chat's running turn; held in memory only.
struct QueuedMessage {
    QUuid id = QUuid::createUuid();
    QString text{};
    // To be sent in plan mode.
    bool plan = false;

    bool operator==(const QueuedMessage&) const = default;
};

inline size_t qHash(const QueuedMessage& m, size_t seed = 0) noexcept
{
    return ModelHash::all(seed, m.id, m.text, m.plan);
}
