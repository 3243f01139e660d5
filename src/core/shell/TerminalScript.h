#pragma once

#include <QString>

#include <optional>

// The command scripts shown running in a terminal window. They live in a folder only the
// user can enter, so that nobody else can swap a script between writing and running it.
namespace TerminalScript {

// $XDG_RUNTIME_DIR/quillmere, else "quillmere-<uid>" in the temporary folder; created with
// mode 0700. None when the folder cannot be made or is not the user's own private folder.
std::optional<QString> folder();

// The script's text: the login shell as interpreter, a heading with the title, the command,
// a closing line, and a shell that keeps the window open afterwards.
QString text(const QString& command, const QString& title, const QString& shell);

// Writes the script for `title` (spaces become "-", then ".command"), replacing an earlier
// one of that name, with mode 0700. Gives its path, or none when it could not be written.
std::optional<QString> write(const QString& command, const QString& title);

} // namespace TerminalScript
