#pragma once

#include <QString>

#include <optional>

// The user's private folder for files that live as long as the session: command scripts,
// the running instance's socket and lock.
namespace RuntimeFolder {

// $XDG_RUNTIME_DIR/quillmere, else "quillmere-<uid>" in the temporary folder; created with
// mode 0700. None when the folder cannot be made or is not the user's own private folder.
std::optional<QString> path();

} // namespace RuntimeFolder
