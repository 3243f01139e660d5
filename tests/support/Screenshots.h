#pragma once

#include "TestIsolation.h"

#include <QDir>
#include <QString>

// Where screenshot tests save their pictures: QUILLMERE_SCREENSHOTS when set, else the
// build tree's screenshots folder (build/screenshots), one place a person can look.
inline QString screenshotFolder()
{
    using namespace Qt::StringLiterals;
    QString folder = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
#ifdef QUILLMERE_SCREENSHOT_DIR
    if (folder.isEmpty())
        folder = QString::fromUtf8(QUILLMERE_SCREENSHOT_DIR);
#endif
    if (folder.isEmpty())
        folder = TestIsolation::root() + u"/screenshots"_s;
    QDir().mkpath(folder);
    return folder;
}
