/*
 * Converts a status to its letter and back through one shared table, and hashes a change over the
 * same four fields that its equality compares.
 */
#include "core/git/FileChange.h"

using namespace Qt::StringLiterals;

namespace {
// A status without a row here would be written as "M" and so read back as modified.
constexpr struct {
    FileChange::Status status;
    char16_t letter;
} kLetters[] = {
    {FileChange::Status::added, u'A'},    {FileChange::Status::modified, u'M'},
    {FileChange::Status::deleted, u'D'},  {FileChange::Status::renamed, u'R'},
    {FileChange::Status::untracked, u'U'},
};
} // namespace

QString FileChange::statusText(Status status)
{
    for (const auto& l : kLetters)
        if (l.status == status)
            return QString(QChar(l.letter));
    return u"M"_s;
}

std::optional<FileChange::Status> FileChange::statusFromText(const QString& text)
{
    if (text.size() != 1)
        return std::nullopt;
    // Case matters: "D" gives deleted, "d" gives no status.
    for (const auto& l : kLetters)
        if (text.at(0) == QChar(l.letter))
            return l.status;
    return std::nullopt;
}

size_t qHash(const FileChange& change, size_t seed) noexcept
{
    return qHashMulti(seed, change.path, static_cast<int>(change.status), change.additions,
                      change.deletions);
}
