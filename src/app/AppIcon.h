#pragma once

#include <QIcon>

// The application's mark (resources/images/AppIcon.svg, the art the desktop entry installs
// as the "quillmere" icon) as the windows' icon, drawn in its own colours whatever the
// appearance, as a launcher or task switcher shows it beside other applications.
namespace AppIcon {

// The mark at the sizes a window manager and a task switcher ask for.
QIcon icon();

} // namespace AppIcon
