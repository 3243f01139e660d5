#include "core/git/Git.h"

#include "core/git/GitLog.h"
#include "core/git/GitText.h"
#include "shared/text/Text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Git {

namespace {

// Nobody answers a prompt of git's: with no terminal and no credential manager's window it
// fails with its message instead of waiting for ever.
Environment withoutPrompts(Environment environment)
{
    environment.insert(u"GIT_TERMINAL_PROMPT"_s, u"0"_s);
    environment.insert(u"GCM_INTERACTIVE"_s, u"never"_s);
    return environment;
}

// git's full path on the login search path, looked up once for each search path: a bare
// name would be started through /usr/bin/env, one more program start on every command.
// Not found: the bare name, whose start then fails with env's words.
QString program(const Environment& login)
{
    thread_local QString searchPath;
    thread_local QString found;
    const QString path = login.value(u"PATH"_s);
    if (found.isEmpty() || path != searchPath) {
        searchPath = path;
        found = login.which(u"git"_s).value_or(QString());
    }
    return found.isEmpty() ? u"git"_s : found;
}

} // namespace

QCoro::Task<ShellResult> git(QStringList args, QString dir, Environment env)
{
    Environment login = co_await Shell::loginEnvironment();
    const QString gitProgram = program(login);
    Environment environment = withoutPrompts(std::move(login));
    for (const QString& name : env.names())
        environment.insert(name, env.value(name));
    args.prepend(dir);
    args.prepend(u"-C"_s);
    co_return co_await Shell::run(gitProgram, args, std::nullopt, environment);
}

QString failureMessage(const QString& stderrText, const QString& fallbackCommand)
{
    // Standard error of white space alone would make an empty alert.
    const QString trimmed = Text::trimWhitespace(stderrText);
    return trimmed.isEmpty() ? fallbackCommand + u" failed"_s : trimmed;
}

QCoro::Task<QString> must(QStringList args, QString dir)
{
    const QString first = args.value(0);
    const ShellResult r = co_await git(std::move(args), std::move(dir));
    if (!r.succeeded())
        throw GitError(failureMessage(r.stderr, u"git "_s + first));
    co_return Text::trimWhitespace(r.stdout);
}

void checkRef(const QString& ref, const QString& what)
{
    if (ref.isEmpty())
        throw GitError(u"The %1 name is empty."_s.arg(what));
    if (ref.startsWith(u'-'))
        throw GitError(u"“%1” is not a valid %2 name."_s.arg(ref, what));
}

bool isPlainBranchName(const QString& name)
{
    static const QString refspecCharacters = u":+*^~?[\\"_s;
    if (name.isEmpty() || name.startsWith(u'-'))
        return false;
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) { return refspecCharacters.contains(c); });
}

QCoro::Task<void> checkBranchName(QString name, QString repo)
{
    const QString refused = u"“"_s + name + u"” is not a valid branch name."_s;
    if (name.isEmpty())
        throw GitError(u"The branch name is empty."_s);
    if (!isPlainBranchName(name))
        throw GitError(refused);
    const ShellResult r = co_await git(GitText::args("check-ref-format", "--branch", name), repo);
    // "--branch" also expands "@{-1}" and the like: only a name it prints back unchanged is one.
    if (!r.succeeded() || Text::trimWhitespace(r.stdout) != name)
        throw GitError(refused);
}

QCoro::Task<std::optional<QString>> topLevel(QString dir)
{
    const ShellResult r = co_await git(GitText::args("rev-parse", "--show-toplevel"), dir);
    if (!r.succeeded())
        co_return std::nullopt;
    co_return Text::trimWhitespace(r.stdout);
}

QCoro::Task<QString> defaultBranch(QString repo)
{
    const ShellResult origin
        = co_await git(GitText::args("symbolic-ref", "--short", "refs/remotes/origin/HEAD"), repo);
    if (origin.succeeded()) {
        const QString name = Text::trimWhitespace(origin.stdout);
        if (name.startsWith(u"origin/"_s))
            co_return name.mid(7);
    }
    const ShellResult head = co_await git(GitText::args("rev-parse", "--abbrev-ref", "HEAD"), repo);
    if (head.succeeded()) {
        const QString name = Text::trimWhitespace(head.stdout);
        if (name != u"HEAD"_s)
            co_return name;
    }
    co_return u"main"_s;
}

QCoro::Task<QStringList> branches(QString repo)
{
    const ShellResult r
        = co_await git(GitText::args("for-each-ref", "--format=%(refname:short)", "refs/heads"), repo);
    if (!r.succeeded())
        qCWarning(lcGit) << "listing the branches failed:" << r.end << "in" << repo;
    co_return GitText::outputLines(r.stdout);
}

QCoro::Task<QStringList> listFiles(QString dir)
{
    const ShellResult r = co_await git(
        GitText::args("ls-files", "--cached", "--others", "--exclude-standard", "-z"), dir);
    if (!r.succeeded())
        qCWarning(lcGit) << "listing the files failed:" << r.end << "in" << dir;
    co_return r.stdout.split(QChar(u'\0'), Qt::SkipEmptyParts);
}

QCoro::Task<bool> hasUncommitted(QString dir)
{
    const ShellResult r = co_await git(GitText::args("status", "--porcelain"), dir);
    if (!r.succeeded())
        qCWarning(lcGit) << "git status failed:" << r.end << "in" << dir << "; taken as clean";
    co_return !Text::trimWhitespace(r.stdout).isEmpty();
}

QCoro::Task<QString> porcelainStatus(QString dir)
{
    co_return co_await must(GitText::args("status", "--porcelain"), std::move(dir));
}

QCoro::Task<void> clone(QString address, QString destination)
{
    // "--" keeps an address that begins with "-" from being read as an option.
    QStringList args = GitText::args("clone", "--quiet", "--", std::move(address), std::move(destination));
    Environment login = co_await Shell::loginEnvironment();
    Environment environment = withoutPrompts(std::move(login));
    const ShellResult r = co_await Shell::run(u"git"_s, std::move(args), std::nullopt, std::move(environment));
    if (!r.succeeded())
        throw GitError(failureMessage(r.stderr, u"git clone"_s));
}

QCoro::Task<std::optional<QString>> mergeBase(QString dir, QString base)
{
    // A base branch comes from stored settings or from gh; one that looks like an option or a
    // revision expression has no merge base rather than changing what git does.
    if (!isPlainBranchName(base))
        co_return std::nullopt;
    const QStringList revisions = GitText::args(u"origin/"_s + base, base);
    for (const QString& rev : revisions) {
        const ShellResult r = co_await git(GitText::args("merge-base", "HEAD", rev), dir);
        if (r.succeeded())
            co_return Text::trimWhitespace(r.stdout);
    }
    co_return std::nullopt;
}

} // namespace Git
