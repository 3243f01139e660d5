#pragma once

#include <QString>
#include <QUrl>

// The URL scheme through which web snippets get their pages and libraries: pages as
// quillmere-web://app/snippets/<file>, libraries as quillmere-web://app/weblibs/<path>.
// Both live on one host, so that the pages and the fonts and scripts they load share one
// origin. Only the snippets' own profile answers the scheme (SnippetSchemeHandler).
namespace SnippetScheme {

inline constexpr char name[] = "quillmere-web";
inline constexpr char host[] = "app";

// Registers the scheme with the web engine. Must run before the QApplication exists (the
// engine reads its scheme list once); later calls do nothing.
void registerScheme();

// The address of a page file (a bare file name) in the snippet folder.
QUrl pageUrl(const QString& fileName);

// The address of the WebLibs folder, ending in "/": the base of every page.
QString libsBase();

} // namespace SnippetScheme
