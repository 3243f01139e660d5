#pragma once

#include <QStringList>

// The process from its first line to its exit status: the checks and settings that must
// come before the application object, the single running instance, the appearance, then
// the application itself.
namespace Startup {

int run(int argc, char* argv[]);

// Whether a graphical session is there to show a window on.
bool hasDisplay();

// The links the desktop asked us to open: every argument that is not an option (the
// desktop entry passes one URL).
QStringList linkArguments(const QStringList& arguments);

} // namespace Startup
