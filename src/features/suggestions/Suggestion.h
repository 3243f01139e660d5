#pragma once

#include <QHashFunctions>
#include <QString>

// One row of the composer's suggestion popup: a slash command or a file mention.
struct Suggestion {
    // "/" and the command's name, or the file's name (its last path component).
    QString title{};
    // The command's description and scope word, or the file's folder.
    QString detail{};
    // What replaces the current word on acceptance: "/name", or "@" and the path.
    QString insert{};
    // "command" for every command, the file type's symbol for a file.
    QString symbol{};

    // Rows are identified by what they insert.
    const QString& id() const { return insert; }

    bool operator==(const Suggestion&) const = default;
};

inline size_t qHash(const Suggestion& s, size_t seed = 0) noexcept
{
    return qHashMulti(seed, s.title, s.detail, s.insert, s.symbol);
}
