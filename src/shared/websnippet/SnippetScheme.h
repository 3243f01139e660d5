#pragma once

#include <QString>
#include <QUrl>

// The URL scheme through which web snippets get their pages and libraries: pages as
// quillmere-web://app/snippets/<file>, libraries as quillmere-web://app/weblibs/<path>.
// Both live on one host, so that the pages and the fonts and scripts they load share one
// origin. Only the snippets' own profile answers the scheme, serving what SnippetFileMap
// allows.
namespace SnippetScheme {

inline constexpr char name[] = "quillmere-web";
inline constexpr char host[] = "app";

// Hands the scheme to the web engine loader, which registers it when the engine module is
// opened, before its first profile. Must run before the QApplication exists (the engine's
// application settings are set with it); later calls do nothing.
void registerScheme();

// The address of a page file (a bare file name) in the snippet folder.
QUrl pageUrl(const QString& fileName);

// The address of the WebLibs folder, ending in "/": the base of every page.
QString libsBase();

} // namespace SnippetScheme
