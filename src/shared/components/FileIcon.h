#pragma once

#include <QString>

// The symbol that stands for a file, chosen by its extension.
struct FileIcon {
    // The text after the last "." of the last path component, as the design's platform
    // gives it (a dot-file such as ".zshrc" has the extension "zshrc"); empty when there
    // is no dot.
    static QString pathExtension(const QString& path);
    // Never fails: an unknown or missing extension gives "doc".
    static QString symbol(const QString& fileNameOrPath);
};
