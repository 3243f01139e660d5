/*
 * Finds a module's file and resolves its entry point. An empty path from moduleFile is what
 * moduleEntry reports as missing.
 */
#include "platform/ModuleFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

using namespace Qt::StringLiterals;

QString moduleFile(const char* environmentVariable, const QString& fileName)
{
    // A set variable wins outright, even when empty or naming no file, so a wrong path shows up as
    // a failure to load.
    if (qEnvironmentVariableIsSet(environmentVariable))
        return qEnvironmentVariable(environmentVariable);
    const QDir app(QCoreApplication::applicationDirPath());
    // For an executable in /opt/q/bin, the folders tried are /opt/q/bin, /opt/q and
    // /opt/q/lib/quillmere.
    for (const QString& relative : {fileName, u"../"_s + fileName, u"../lib/quillmere/"_s + fileName}) {
        const QFileInfo candidate(app.filePath(relative));
        if (candidate.isFile())
            return QDir::cleanPath(candidate.absoluteFilePath());
    }
    return {};
}

QFunctionPointer moduleEntry(const QString& path, const char* entryName, ModuleFailure* failure, QString* error)
{
    if (path.isEmpty()) {
        *failure = ModuleFailure::missing;
        return nullptr;
    }
    QLibrary library(path);
    // What the module hands out lives in it.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    const QFunctionPointer entry = library.resolve(entryName);
    if (!entry) {
        *failure = ModuleFailure::unloadable;
        *error = library.errorString();
    }
    return entry;
}
