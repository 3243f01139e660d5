#pragma once

#include "platform/Launcher.h"

// Starts the launcher's commands as detached processes that outlive the application.
class SystemLauncher : public Launcher {
protected:
    bool launch(const QString& program, const QStringList& arguments) override;
    bool launchIn(const QString& program, const QStringList& arguments, const QString& workingDirectory) override;
};
