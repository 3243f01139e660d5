/*
 * Appends each start request to a list and answers with a preset result, standing in as the shared
 * launcher until destroyed.
 */
#include "RecordingLauncher.h"

RecordingLauncher::RecordingLauncher() : m_previous(&Launcher::shared())
{
    Launcher::setShared(this);
}

RecordingLauncher::~RecordingLauncher()
{
    // A launcher installed later stays in place.
    if (&Launcher::shared() == this)
        Launcher::setShared(m_previous);
}

bool RecordingLauncher::launch(const QString& program, const QStringList& arguments)
{
    launches.append({program, arguments});
    return succeeds;
}

bool RecordingLauncher::launchIn(const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    launches.append({program, arguments, workingDirectory});
    return succeeds;
}
