/*
 * Starts a program detached, with the environment that environment() supplies. The result says
 * only whether the start succeeded, not how the program later ends.
 */
#include "platform/SystemLauncher.h"

#include "platform/PlatformLog.h"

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
    process.setProcessEnvironment(environment().toProcessEnvironment());
    process.setStandardInputFile(QProcess::nullDevice());
    // An empty folder leaves the child in this process's own working directory, which is how
    // launch() uses it.
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    if (process.startDetached())
        return true;
    // The arguments are left out: they may be a private address or path.
    qCWarning(lcPlatform) << "Could not start" << program << process.errorString();
    return false;
}
