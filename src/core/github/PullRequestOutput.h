#pragma once

#include <QString>

#include <optional>

// Reading what "gh pr create" printed.
namespace PullRequestOutput {

// The pull request's address: the last line of standard output, then standard error, that
// begins with "https://" exactly as printed (an indented line does not count). Whether gh
// exited well does not matter: it prints the address of an existing pull request on error.
std::optional<QString> address(const QString& stdoutText, const QString& stderrText);

// The error for output without an address: standard error as printed, else
// "gh pr create failed".
QString failure(const QString& stderrText);

} // namespace PullRequestOutput
