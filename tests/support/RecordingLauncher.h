#pragma once

#include "platform/Launcher.h"

#include <QList>

// A launcher for tests: it records each command line it was asked to start and starts
// nothing. Installs itself as the shared launcher for its lifetime.
class RecordingLauncher : public Launcher {
public:
    struct Launch {
        QString program;
        QStringList arguments;
        // Set only for programs started in a folder of their own.
        QString workingDirectory{};
        bool operator==(const Launch&) const = default;
    };

    RecordingLauncher();
    ~RecordingLauncher() override;

    QList<Launch> launches;
    // What launch() reports, to imitate a program that cannot be started.
    bool succeeds = true;

protected:
    bool launch(const QString& program, const QStringList& arguments) override;
    bool launchIn(const QString& program, const QStringList& arguments, const QString& workingDirectory) override;

private:
    Launcher* m_previous = nullptr;
};
