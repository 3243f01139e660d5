#pragma once

#include <QString>

// Files opened beneath a folder and never outside it. Checking a path and then opening it
// by name leaves a gap in which a folder on the way can be swapped for a link that leads
// out; here the folder is opened first, as itself, and the file through its descriptor:
// the kernel resolves the path beneath it (openat2 with RESOLVE_BENEATH), or, where it
// cannot (an older kernel, a sandbox that filters the call), the opened file's real path
// is checked after the open. Either way what is judged is what was opened. Any thread.
namespace ConfinedFolder {

enum class Check {
    kernel, // the kernel's confined resolution; the real path where it has none
    realPath, // only the opened file's real path
};

// A read-only descriptor of the plain file at `relative` ('/'-separated) beneath the
// folder whose real path (links resolved) is `folder`, or -1 when it is not a plain file
// beneath it. A FIFO or device is never opened for reading. `realPath`, when given,
// receives the opened file's own path. The caller closes the descriptor.
int openFile(const QString& folder, const QString& relative, QString* realPath = nullptr,
             Check check = Check::kernel);

} // namespace ConfinedFolder
