#pragma once

#include <QString>
#include <QUrl>

// The URL scheme through which previewed files of a worktree reach the web engine, never
// as file: pages (which could read the whole disk). Each preview gets a random host that
// serves the previewed file's folder and what lies below it, and nothing else: a path is
// taken apart into segments, "." and ".." are refused outright, and the file's canonical
// path (symbolic links resolved) must still lie inside that folder. The web engine loader
// hands the scheme to the engine beside the snippets' one.
namespace FileScheme {

inline constexpr char name[] = "quillmere-file";

// The address of `filePath` under a new host that serves its folder, until release().
QUrl serve(const QString& filePath);
// Stops serving the host of an address made by serve().
void release(const QUrl& url);

// The canonical path of the file that url names, or an empty text when it must not be
// served (unknown host, outside its folder, missing, not a plain file).
QString resolve(const QUrl& url);

} // namespace FileScheme
