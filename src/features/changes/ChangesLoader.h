#pragma once

#include "core/git/FileChange.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

// Where the changes view reads a workspace's changed files and one file's diff: git by
// default. Tests put in loaders that answer when and in what order they choose.
struct ChangesLoader {
    std::function<QCoro::Task<QList<FileChange>>(QString dir, QString base)> changes;
    std::function<QCoro::Task<QString>(QString dir, QString base, FileChange file)> diff;

    static ChangesLoader git();
};
