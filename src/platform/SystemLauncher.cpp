#include "platform/SystemLauncher.h"

#include <QProcess>

bool SystemLauncher::launch(const QString& program, const QStringList& arguments)
{
    return launchIn(program, arguments, QString());
}

bool SystemLauncher::launchIn(const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment());
    process.setStandardInputFile(QProcess::nullDevice());
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    return process.startDetached();
}
