#pragma once

#include <QString>
#include <QStringList>

// The pure rules of a cloud project's file list: its order, its filter, and how a path's
// extension chooses the preview.
namespace CloudFilePaths {

enum class Preview { none, markdown, web };

// Ascending by Unicode code point, case-sensitive. QString's own order compares UTF-16
// units, which puts characters above U+FFFF before U+E000–U+FFFF.
QStringList sorted(QStringList paths);
bool codePointLess(const QString& a, const QString& b);

// An empty filter lists everything; otherwise the whole path, folder included, must
// contain it without regard to case.
bool matches(const QString& path, const QString& filter);

// The lower-cased extension of the last component ("" when it has none).
QString extension(const QString& path);
Preview previewOf(const QString& path);

// The last component, and the folder before it without its trailing slash ("" at the top).
QString fileName(const QString& path);
QString folder(const QString& path);

} // namespace CloudFilePaths
