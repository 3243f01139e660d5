#pragma once

#include "shared/models/Workspace.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Files attached to a message. A message names a file by "@" and its path relative to the
// worktree; a file or folder from outside the worktree is first copied into the worktree's
// attachments folder, and a pasted image is saved there as PNG. Nothing here reports an
// error: a failure yields no path (and a warning in the log). Copies are synchronous.
namespace Attachments {

// The attachments folder, relative to the worktree. git never lists it: the whole
// .context/ folder is in the repository's exclude file.
inline constexpr QStringView kFolder = u".context/attachments";

// The workspace's attachments folder (absolute), created with its parents if missing.
QString folder(const Workspace& workspace);

// The path of the first free name in `folder`: `name` itself, else base-2.ext, base-3.ext, …
// split at the extension as FileIcon::pathExtension does (notes-2.txt, Makefile-2,
// backup.tar-2.gz, .bashrc-2). A name is taken by anything there, a dangling link too.
QString uniqueURL(const QString& folder, const QString& name);

// The worktree-relative path that references a dropped or chosen file or folder. An item
// inside the worktree (by plain text comparison of its path with the worktree's path and a
// "/") is referenced where it is; anything else is copied into the attachments folder under
// a free name, a folder with all its contents and links as links, never followed. Absent
// when the URL is not a local file, when the copy fails (a partial copy is removed), and
// for the worktree itself or a folder that holds it, which could only be copied into itself.
std::optional<QString> importFile(const QUrl& url, const Workspace& workspace);

// Saves an image as "pasted-<seconds since 1970>.png" (or a free variant of that name) in
// the attachments folder and returns its worktree-relative path; absent when the image is
// empty or cannot be encoded or written.
std::optional<QString> saveImage(const QImage& image, const Workspace& workspace);

// The draft with references to `paths` appended: "@path" each, joined by single spaces,
// after a space unless the draft is empty or ends with a space or a line feed, and followed
// by one space. Paths go in unchanged, spaces unquoted. No paths: the draft as it is.
QString appendingReferences(const QString& draft, const QStringList& paths);

} // namespace Attachments
