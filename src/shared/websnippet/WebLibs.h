#pragma once

#include <QString>

#include <optional>

// The folder "WebLibs" of the application's resources: KaTeX (katex/…) and Mermaid
// (mermaid.min.js), copied there by the build from the pinned npm packages.
namespace WebLibs {

// The absolute path of the folder, or an empty text when it is missing. It is looked up
// beside the executable, then one level up (the build tree keeps it at its top so that the
// application and the test programs share it), then in an installed share/quillmere.
QString folder();

// Tests point the look-up at a folder of their own (or at none, to see it missing);
// std::nullopt restores the normal look-up.
void setFolderForTesting(std::optional<QString> path);

} // namespace WebLibs
