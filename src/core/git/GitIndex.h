#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// What the checkpoint needs from git's own files, read without starting git: every git
// process costs a program start, and listing a large index through git costs more than
// reading it.
namespace GitIndex {

// The git folder of a worktree's top folder `dir`: its ".git" folder, or the folder that
// a ".git" file names ("gitdir: …", a linked worktree). None when `dir` has neither (a
// subfolder, say): git must then be asked.
std::optional<QString> gitFolder(const QString& dir);

// Whether any entry of an index file (versions 2 to 4, SHA-1 or SHA-256) is marked "assume
// unchanged". None when the bytes do not read as a whole index this way: a cut-off or
// unknown file, or a split index whose entries live in a shared file.
std::optional<bool> anyAssumedUnchanged(QByteArrayView index);

} // namespace GitIndex
