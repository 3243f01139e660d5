#pragma once

#include <QString>

// Where a module of ours that is opened at first use lies: the file named by the
// environment variable when set (tests name a wrong one), else `fileName` beside the
// executable, one level up (the build tree), or in ../lib/quillmere. Empty when none is.
QString moduleFile(const char* environmentVariable, const QString& fileName);
