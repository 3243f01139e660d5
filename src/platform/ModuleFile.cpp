#include "platform/ModuleFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

QString moduleFile(const char* environmentVariable, const QString& fileName)
{
    if (qEnvironmentVariableIsSet(environmentVariable))
        return qEnvironmentVariable(environmentVariable);
    const QDir app(QCoreApplication::applicationDirPath());
    for (const QString& relative : {fileName, u"../"_s + fileName, u"../lib/quillmere/"_s + fileName}) {
        const QFileInfo candidate(app.filePath(relative));
        if (candidate.isFile())
            return QDir::cleanPath(candidate.absoluteFilePath());
    }
    return {};
}
