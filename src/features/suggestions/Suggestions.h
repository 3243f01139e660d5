#pragma once

#include "features/suggestions/MentionFiles.h"
#include "features/suggestions/Suggestion.h"
#include "shared/models/AgentKind.h"
#include "shared/models/Workspace.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The composer's completions: slash commands (Markdown files under .claude/commands of the
// worktree and of the home folder) and "@" mentions of the worktree's files. Stateless: the
// command folders are read on every call that offers commands, so a command file added while
// the composer is open shows at once; the file list is the caller's snapshot.
namespace Suggestions {

// The popup never shows more rows than this.
inline constexpr qsizetype kMaxResults = 8;
// The file list keeps the first this many of git's paths.
inline constexpr qsizetype kMaxFiles = 20000;
// A description taken from a line of the body is cut to this many characters.
inline constexpr qsizetype kDescriptionLength = 80;

// The word being typed: the text after the last space and then after the last line feed
// (tabs do not separate words); empty when the draft ends with either.
QString currentToken(const QString& draft);

// The description of a command file: from a "description:" line of its front matter (whole,
// unquoted, possibly empty), else the first non-empty line after the front matter, or
// without front matter the first non-empty line not beginning with "#", cut to
// kDescriptionLength characters. Lines end at every kind of line break. Absent when none.
std::optional<QString> description(const QString& fileText);

// Every command of the project folder (scope "project"), then of the user folder ("user"),
// a project command hiding a user command of the same name; sorted by title, comparing
// Unicode scalars, case-sensitive (so "/Zeta" before "/alpha"). The file a/b/test.md is "/a:b:test".
// Within one folder, files are taken in sorted path order, so when two files map to the
// same name the one whose relative path sorts first wins.
QList<Suggestion> slashCommands(const Workspace& workspace);

// At most kMaxResults suggestions for the draft, best first; empty when nothing is offered.
// A "/" word lists commands only in a Claude Code chat and only when it is the whole draft
// (blanks aside, line breaks not); an "@" word lists files in any chat, anywhere.
QList<Suggestion> matches(const QString& draft, const Workspace& workspace, AgentKind agent,
                          const MentionFiles& files);

// The worktree's tracked files and the untracked ones git does not ignore, as exact
// worktree-relative paths in git's order, at most kMaxFiles. Empty when the folder is not
// a repository or git fails. Runs git in the background.
QCoro::Task<QStringList> files(QString worktree);

} // namespace Suggestions
