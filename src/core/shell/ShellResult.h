#pragma once

#include "core/shell/ProcessEnd.h"

#include <QString>

// The result of one finished child process. Outputs are whole, decoded as UTF-8 with
// U+FFFD for invalid sequences, neither capped nor trimmed.
struct ShellResult {
    ProcessEnd end;
    QString stdout;
    // When the child never started: the system's description of the failure.
    QString stderr;

    // Exited with code 0.
    bool succeeded() const { return end.succeeded(); }

    bool operator==(const ShellResult&) const = default;
};
