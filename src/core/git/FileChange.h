#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

// One changed file of a working tree, measured from the merge base with its base branch
// to what is on disk. Lists identify entries by `path`.
struct FileChange {
    enum class Status { added, modified, deleted, renamed, untracked };

    // Relative to the working tree's top folder; for a rename, the new path.
    QString path;
    Status status = Status::modified;
    // For an untracked file, its line count.
    qint64 additions = 0;
    qint64 deletions = 0;

    bool operator==(const FileChange&) const = default;

    // "A", "M", "D", "R", "U".
    static QString statusText(Status status);
    // Exact match of the whole text; anything else is no status.
    static std::optional<Status> statusFromText(const QString& text);
};

size_t qHash(const FileChange& change, size_t seed = 0) noexcept;
