#pragma once

#include <QString>

// A file that one of our URL schemes serves: an open descriptor, which the server takes
// over (-1 refuses the address), and the file's own path, whose extension gives its type.
struct ServedFile {
    int fd = -1;
    QString path;
};
