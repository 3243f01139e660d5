#pragma once

#include "TestIsolation.h"

#include <QDir>
#include <QString>

// Where screenshot tests save their pictures: QUILLMERE_SCREENSHOTS when a person wants to
// look at them, else a folder inside the test's isolated root.
inline QString screenshotFolder()
{
    using namespace Qt::StringLiterals;
    QString folder = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
    if (folder.isEmpty())
        folder = TestIsolation::root() + u"/screenshots"_s;
    QDir().mkpath(folder);
    return folder;
}
