#include "platform/SystemLauncher.h"

#include <QProcess>

bool SystemLauncher::launch(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment());
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}
