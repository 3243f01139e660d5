#pragma once

#include <QString>

// Where the application keeps its own files on this desktop. Its folders and files are
// the user's alone: transcripts hold whole conversations and whatever tools printed.
namespace AppFolders {

// "…/Quillmere" under the user's data folder (normally ~/.local/share/Quillmere).
// Each call makes sure it and its "transcripts" subfolder exist with mode 0700; a failure
// is logged and later writes simply fail.
QString support();

// $XDG_CONFIG_HOME/Quillmere (normally ~/.config/Quillmere), where the user defaults live;
// made to exist with mode 0700.
QString config();

// ~/Quillmere/repos, where cloned repositories go. Not created here.
QString repos();

// ~/Quillmere/workspaces, where workspace folders go unless the user chose another root.
// Not created here.
QString workspaces();

// Creates `folder` with its missing parents, and takes away any access of group and
// others from the folder itself (not from its parents). False when it is not a folder.
bool makePrivateFolder(const QString& folder);

// Takes away any access of group and others from a file the application wrote.
void makePrivateFile(const QString& file);

} // namespace AppFolders
