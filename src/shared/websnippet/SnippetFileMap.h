#pragma once

#include <QString>
#include <QUrl>

// Which file an address of the snippet scheme names: the snippet folder and the WebLibs
// folder, and nothing else. A path is taken apart into segments, "." and ".." are refused
// outright, and the file's canonical path (symbolic links resolved) must still lie inside
// the folder it was asked from. The engine module serves what this says.
namespace SnippetFileMap {

// The canonical path of the file that url names, or an empty text when the scheme must
// not serve it (outside both folders, missing, not a plain file).
QString resolve(const QUrl& url);

} // namespace SnippetFileMap
