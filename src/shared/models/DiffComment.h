#pragma once

#include "shared/models/ModelHash.h"

#include <QString>
#include <QUuid>

// A comment on one line of a workspace's diff, to be sent to the agent; memory only.
struct DiffComment {
    QUuid id = QUuid::createUuid();
    // The file's path as the changes list shows it.
    QString path{};
    // The line number of the commented diff row.
    qint64 line = 0;
    QString text{};

    bool operator==(const DiffComment&) const = default;
};

inline size_t qHash(const DiffComment& c, size_t seed = 0) noexcept
{
    return ModelHash::all(seed, c.id, c.path, c.line, c.text);
}
