/*
 * Works out what the composer should suggest for the word being typed. matches() takes that word
 * from the end of the draft and branches on its first character: "/" looks through the command
 * files on disk, "@" ranks the file list the caller passes in. slashCommands() walks the project's
 * and the user's folders and takes each command's detail from description(). The worktree's paths
 * come separately, through the asynchronous files(), so a mention lookup itself never waits for
 * git.
 */
#include "features/suggestions/Suggestions.h"

#include "core/git/Git.h"
#include "shared/components/FileIcon.h"
#include "shared/components/UiLog.h"
#include "shared/text/Text.h"
#include "shared/theme/Icons.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Suggestions {
namespace {

// Every kind of line break ends a line of a command file; CR LF gives one empty piece
// between its two halves, which is dropped like every empty piece.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QStringList commandFileLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    // The loop goes one step past the end, so that a last line without a line break is collected
    // too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i]))
            continue;
        // Pieces are tested before trimming, so a line of blanks alone stays in the list as an
        // empty string. That is why description() still checks for empty lines.
        if (i > start)
            lines.append(Text::trimBlanks(QStringView(text).sliced(start, i - start)));
        start = i + 1;
    }
    return lines;
}

QString trimQuotes(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto quote = [](QChar c) { return c == u'"' || c == u'\''; };
    // Strips every quote of either kind from both ends, paired or not; a text made of quotes alone
    // becomes empty.
    while (begin < end && quote(text[begin]))
        ++begin;
    while (end > begin && quote(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// A command file as UTF-8 text; one that cannot be read, or is not UTF-8, is empty.
QString readCommandFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcUi) << "could not read the command file" << path << file.errorString();
        return {};
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder does its work as the result is converted to a QString, so hasError() is
    // meaningful only after this line.
    QString text = decoder(file.readAll());
    if (decoder.hasError()) {
        qCWarning(lcUi) << "the command file is not UTF-8 text:" << path;
        return {};
    }
    return text;
}

// The relative paths of the Markdown files below a folder, hidden ones included, sorted.
// Links to files count; links to folders are not entered, so a loop of links cannot trap
// the walk; pipes, sockets and devices are never opened.
QStringList commandFiles(const QString& folder)
{
    QStringList result;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = root.relativeFilePath(it.next());
        if (relative.endsWith(u".md"_s))
            result.append(relative);
    }
    // A directory walk has no promised order. Sorting also settles which of two files with the
    // same command name wins in slashCommands().
    std::sort(result.begin(), result.end());
    return result;
}

// Unicode scalar order: a name with a character beyond the Basic Multilingual Plane sorts
// after one with U+E000…U+FFFF, as code points say, not before it as UTF-16 units would.
bool scalarLess(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = Text::firstScalar(a.sliced(i));
        const char32_t y = Text::firstScalar(b.sliced(j));
        if (x != y)
            return x < y;
        // A scalar above U+FFFF takes two UTF-16 units, so both halves are stepped over together.
        i += x > 0xFFFF ? 2 : 1;
        j += y > 0xFFFF ? 2 : 1;
    }
    // With no difference found, the shorter text comes first: "ab" before "abc". Equal texts give
    // false, as std::sort requires.
    return i == a.size() && j < b.size();
}

} // namespace

QString currentToken(const QString& draft)
{
    // Only a space or a newline starts a new word. "see @src/ma" gives "@src/ma", and a draft with
    // neither is one word, because lastIndexOf() gives -1 and the slice starts at 0. A draft that
    // ends in a space gives an empty word.
    const QStringView afterSpace = QStringView(draft).sliced(draft.lastIndexOf(u' ') + 1);
    return afterSpace.sliced(afterSpace.lastIndexOf(u'\n') + 1).toString();
}

std::optional<QString> description(const QString& fileText)
{
    const QStringList lines = commandFileLines(fileText);
    if (lines.isEmpty())
        return std::nullopt;

    const QString fence = u"---"_s;
    if (lines.size() >= 2 && lines.first() == fence) {
        // The search starts at 1 to skip the opening fence. Lines are already trimmed, so blanks
        // around a fence do not matter.
        const qsizetype closing = lines.indexOf(fence, 1);
        if (closing > 0) {
            const QString key = u"description:"_s;
            for (qsizetype i = 1; i < closing; ++i) {
                if (lines[i].startsWith(key))
                    return trimQuotes(Text::trimBlanks(QStringView(lines[i]).sliced(key.size())));
            }
            for (qsizetype i = closing + 1; i < lines.size(); ++i) {
                if (!lines[i].isEmpty())
                    return Text::prefix(lines[i], kDescriptionLength);
            }
            return std::nullopt;
        }
    }
    // Without a closed front matter, the first line that is neither empty nor starts with "#" is
    // used: "# Deploy" followed by "Ships the build" gives "Ships the build".
    for (const QString& line : lines) {
        if (!line.isEmpty() && !line.startsWith(u'#'))
            return Text::prefix(line, kDescriptionLength);
    }
    return std::nullopt;
}

QList<Suggestion> slashCommands(const Workspace& workspace)
{
    // The order matters: the project's folder is read first, so its command hides a user command
    // of the same name.
    const struct {
        QString folder;
        QString scope;
    } sources[] = {
        {workspace.path + u"/.claude/commands"_s, u"project"_s},
        {QDir::homePath() + u"/.claude/commands"_s, u"user"_s},
    };

    QList<Suggestion> result;
    QSet<QString> titles;
    for (const auto& source : sources) {
        for (const QString& relative : commandFiles(source.folder)) {
            // Drops ".md" and turns folders into name parts: "git/push.md" becomes "git:push" and
            // is offered as "/git:push".
            QString name = relative.chopped(3);
            name.replace(u'/', u':');
            const QString title = u'/' + name;
            if (titles.contains(title))
                continue;
            // Recorded before the file is read, so a later file with the same title is skipped
            // without being opened.
            titles.insert(title);
            const std::optional<QString> about = description(readCommandFile(source.folder + u'/' + relative));
            const QString detail = about ? *about + u" \u00B7 "_s + source.scope : source.scope;
            result.append(Suggestion{title, detail, title, "command"_sf});
        }
    }
    // The titles are unique by now, so the order is fully determined even though std::sort is not
    // stable.
    std::sort(result.begin(), result.end(),
              [](const Suggestion& a, const Suggestion& b) { return scalarLess(a.title, b.title); });
    return result;
}

QList<Suggestion> matches(const QString& draft, const Workspace& workspace, AgentKind agent,
                          const MentionFiles& files)
{
    const QString token = currentToken(draft);
    if (token.startsWith(u'/')) {
        // A command counts only when it is the whole draft apart from blanks around it: "/rev" is
        // looked up, "please /rev" is not. Agents other than claude get no command suggestions.
        if (agent != AgentKind::claude || Text::trimBlanks(draft) != token)
            return {};
        const QString query = token.sliced(1).toLower();
        QList<Suggestion> result;
        for (const Suggestion& command : slashCommands(workspace)) {
            // The query has lost its slash and may match anywhere in the title, so "/view" finds
            // "/review" and a bare "/" matches every command.
            if (command.title.toLower().contains(query))
                result.append(command);
            // The commands arrive sorted by title, so the ones kept are the first matches in that
            // order.
            if (result.size() == kMaxResults)
                break;
        }
        return result;
    }
    if (token.startsWith(u'@')) {
        // rank() compares against lowered paths and expects a lowered query. The row is then built
        // from the path in paths(), which keeps its original case.
        const QString query = token.sliced(1).toLower();
        QList<Suggestion> result;
        for (qsizetype index : files.rank(query, kMaxResults)) {
            const QString& path = files.paths()[index];
            result.append(Suggestion{MentionFiles::fileName(path).toString(), MentionFiles::folder(path).toString(),
                                     u'@' + path, FileIcon::symbol(path)});
        }
        return result;
    }
    return {};
}

// The path is taken by value because the coroutine may go on after the caller's own string is
// gone. A failure of the listing reaches whoever awaits the task.
QCoro::Task<QStringList> files(QString worktree)
{
    QStringList paths = co_await Git::listFiles(std::move(worktree));
    // Only the first kMaxFiles paths are kept, which bounds the work of each later ranking.
    if (paths.size() > kMaxFiles)
        paths.resize(kMaxFiles);
    co_return paths;
}

} // namespace Suggestions
