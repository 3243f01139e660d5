#pragma once

#include <QString>

// The symbol that stands for a file, chosen by its extension.
struct FileIcon {
    // The text after the last "." of the last path component; empty when there is none
    // and for a dot-file such as ".zshrc" (unlike QFileInfo::suffix).
    static QString pathExtension(const QString& path);
    // Never fails: an unknown or missing extension gives "doc".
    static QString symbol(const QString& fileNameOrPath);
};
