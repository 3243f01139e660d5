#pragma once

#include <QString>

// Where the application keeps its own files on this desktop.
namespace AppFolders {

// "…/Quillmere" under the user's data folder (normally ~/.local/share/Quillmere).
// The first call creates it and its "transcripts" subfolder; a failure is ignored
// and later writes simply fail.
QString support();

// $XDG_CONFIG_HOME/Quillmere (normally ~/.config/Quillmere), where the user defaults live.
QString config();

// ~/Quillmere/repos, where cloned repositories go. Not created here.
QString repos();

// ~/Quillmere/workspaces, where workspace folders go unless the user chose another root.
// Not created here.
QString workspaces();

} // namespace AppFolders
