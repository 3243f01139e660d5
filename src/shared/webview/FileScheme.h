#pragma once

#include "shared/webview/ServedFile.h"

#include <QString>
#include <QUrl>

// The URL scheme through which previewed files of a worktree reach the web engine, never
// as file: pages (which could read the whole disk). Each preview gets a random host that
// serves the previewed file's folder and what lies below it, and nothing else: a path is
// taken apart into segments, "." and ".." are refused outright, and the file is opened
// through the folder's own descriptor, so that a link or a folder swapped in on the way
// cannot lead out of it. The web engine loader hands the scheme to the engine beside the
// snippets' one.
namespace FileScheme {

inline constexpr char name[] = "quillmere-file";

// The address of `filePath` under a new host that serves its folder, until release().
QUrl serve(const QString& filePath);
// Stops serving the host of an address made by serve().
void release(const QUrl& url);

// The plain file that url names, opened for reading, or none (-1) when it must not be
// served (unknown host, outside its folder, missing, not a plain file). Any thread.
ServedFile open(const QUrl& url);

} // namespace FileScheme
