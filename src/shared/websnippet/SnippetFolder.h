#pragma once

#include <QString>

#include <optional>

// The private folder that holds the web-snippet pages while they load: "snippets" in the
// application's runtime folder (RuntimeFolder: 0700, owned by the user), not in the shared
// /tmp, so that no other user can read a page or plant one.
namespace SnippetFolder {

// The folder's absolute path (it may not exist yet), or an empty text when the runtime
// folder is missing or not private.
QString path();

// Creates the folder when missing, owner-only; true when it exists afterwards.
bool ensure();

// Tests put the folder somewhere else; std::nullopt restores the normal place.
void setPathForTesting(std::optional<QString> path);

} // namespace SnippetFolder
