#pragma once

#include <QString>
#include <QStringList>

// The messages that the pull-request panel writes for the workspace's agent, and the texts
// of its merge confirmation. Pure text: nothing here runs a command.
namespace PullRequestPrompts {

// How many lines of one run's failed-job log go into the CI prompt.
inline constexpr int kLogLines = 250;

// The last `kLogLines` pieces of gh's log split at line feeds, empty pieces kept.
QString logExcerpt(const QString& log);
// The excerpts separated by "---" on a line of its own, or the fixed sentence when no log
// could be read.
QString logText(const QStringList& excerpts);

QString ci(const QStringList& checkNames, const QString& logText);
QString review(const QString& base);
QString feedback(int number, const QString& feedback);
QString conflicts(const QString& base, const QString& files);

// What the panel shows when there is nothing to send or nothing may be merged yet.
QString noComments();
QString uncommitted(const QString& base);

QString mergeQuestion(int number, const QString& base);
QString mergeDetail(const QString& method);

} // namespace PullRequestPrompts
