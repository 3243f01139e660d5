#pragma once

#include <QString>

// The result of one finished child process. Outputs are whole, decoded as UTF-8 with
// U+FFFD for invalid sequences, neither capped nor trimmed.
struct ShellResult {
    // The exit code; the signal number when a signal ended the child; -1 when it never started.
    int status = 0;
    QString stdout;
    QString stderr;

    bool operator==(const ShellResult&) const = default;
};
