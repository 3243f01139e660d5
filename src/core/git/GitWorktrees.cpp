// Worktrees and the operations that change a working tree as a whole.
#include "core/git/Git.h"

#include "core/git/GitLog.h"
#include "core/git/GitText.h"
#include "shared/text/Text.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Git {

namespace {

QString S(const char* text) { return QString::fromLatin1(text); }

bool existsNoFollow(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

bool writeAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Copies one file or symbolic link to `name` in the folder `dirFd`, keeping a link as a
// link and a file's mode and times. Never replaces anything that exists there (O_EXCL,
// and symlinkat() refuses too).
bool copyEntry(const QByteArray& from, int dirFd, const QByteArray& name)
{
    struct stat st;
    if (::lstat(from.constData(), &st) != 0)
        return false;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};

    if (S_ISLNK(st.st_mode)) {
        QByteArray target(st.st_size > 0 ? st.st_size + 1 : 4096, '\0');
        ssize_t n;
        while ((n = ::readlink(from.constData(), target.data(), target.size())) >= target.size())
            target.resize(target.size() * 2);
        if (n < 0)
            return false;
        target.truncate(n);
        if (::symlinkat(target.constData(), dirFd, name.constData()) != 0)
            return false;
        ::utimensat(dirFd, name.constData(), times, AT_SYMLINK_NOFOLLOW);
        return true;
    }
    if (!S_ISREG(st.st_mode))
        return false;

    const int in = ::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat opened;
    if (::fstat(in, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(in);
        return false;
    }
    const int out = ::openat(dirFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (!writeAll(out, buffer, n)) {
            ok = false;
            break;
        }
    }
    ok = ok && ::fchmod(out, opened.st_mode & 0777) == 0;
    ok = ok && ::futimens(out, times) == 0;
    ok = (::close(out) == 0) && ok;
    ::close(in);
    if (!ok)
        ::unlinkat(dirFd, name.constData(), 0);
    return ok;
}

int openFolder(int dirFd, const QByteArray& name)
{
    return ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The folder that holds the relative `path` under the folder `rootFd`, each missing folder
// made on the way; -1 when a component is a link or not a folder. A branch may track
// "config -> /elsewhere": following it would put the user's secrets outside the worktree,
// or into a tracked folder that a later commit takes along.
int openParentWithin(int rootFd, const QByteArray& path)
{
    const QList<QByteArray> parts = path.split('/');
    int fd = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    for (qsizetype i = 0; fd >= 0 && i + 1 < parts.size(); ++i) {
        const QByteArray& part = parts.at(i);
        if (part.isEmpty() || part == ".")
            continue;
        int next = -1;
        if (part != "..") {
            next = openFolder(fd, part);
            if (next < 0 && errno == ENOENT && (::mkdirat(fd, part.constData(), 0777) == 0 || errno == EEXIST))
                next = openFolder(fd, part);
        }
        ::close(fd);
        fd = next;
    }
    return fd;
}

// Fetches origin's branch into its remote-tracking ref and nowhere else. Forced, as git's
// own default refspec is: the remote's branch may have been rewritten.
QString trackingRefspec(const QString& branch)
{
    return u"+refs/heads/"_s + branch + u":refs/remotes/origin/"_s + branch;
}

QStringList copyMatching(const QString& src, const QString& dst, const QStringList& paths,
                         const QStringList& patterns)
{
    QStringList copied;
    // The worktree's own folder is ours to make and may lie behind a link (a linked root).
    QDir().mkpath(dst);
    const int root = ::open(QFile::encodeName(dst).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        qCWarning(lcGit) << "could not open" << dst << "to copy the ignored files into:" << ::strerror(errno);
        return copied;
    }
    for (const QString& path : paths) {
        // Wholly ignored folders (dependencies, build output) are never copied.
        if (path.endsWith(u'/') || !matchesWorktreeInclude(path, patterns))
            continue;
        const QByteArray relative = QFile::encodeName(path);
        const int parent = openParentWithin(root, relative);
        if (parent < 0) {
            qCWarning(lcGit) << "not copying the ignored file" << path << ": a folder on its way in" << dst
                             << "is a link or not a folder";
            continue;
        }
        const QByteArray name = relative.mid(relative.lastIndexOf('/') + 1);
        struct stat st;
        if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (copyEntry(QFile::encodeName(src + u'/' + path), parent, name))
                copied.append(path);
            else
                qCWarning(lcGit) << "could not copy the ignored file" << path << "into" << dst;
        }
        ::close(parent);
    }
    ::close(root);
    return copied;
}

} // namespace

QCoro::Task<void> addWorktree(QString repo, QString path, QString branch, QString base)
{
    co_await checkBranchName(branch, repo);
    co_await checkBranchName(base, repo);

    // An explicit refspec: given alone, the base would itself be read as one, and
    // "+main:refs/heads/<another branch>" would force-move that branch.
    const ShellResult fetched
        = co_await git(GitText::args("fetch", "--quiet", "--end-of-options", "origin", trackingRefspec(base)), repo);
    if (!fetched.succeeded())
        qCWarning(lcGit) << "fetching" << base << "from origin failed:" << fetched.end
                         << "; the worktree starts from what is there";
    const ShellResult remote = co_await git(
        GitText::args("rev-parse", "--verify", "--quiet", S("origin/") + base), repo);
    const QString startPoint = remote.succeeded() ? S("origin/") + base : base;

    const QString parent = QFileInfo(path).path();
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(parent).toStdString(), error);
    if (error) {
        throw GitError(u"Couldn't create the folder “%1”: %2"_s
                           .arg(parent, QString::fromLocal8Bit(error.message())));
    }

    co_await must(
        GitText::args("worktree", "add", "--quiet", "-b", branch, "--end-of-options", path, startPoint),
        repo);
    const ShellResult unset
        = co_await git(GitText::args("branch", "--unset-upstream", "--end-of-options", branch), repo);
    // A branch made from a local base has no upstream to remove: git says so and fails.
    if (!unset.succeeded() && startPoint != base)
        qCWarning(lcGit) << "removing the upstream of" << branch << "failed:" << Text::trimWhitespace(unset.stderr);
}

QCoro::Task<void> checkoutWorktree(QString repo, QString path, QString branch)
{
    co_await checkBranchName(branch, repo);
    const ShellResult r
        = co_await git(GitText::args("worktree", "add", "--quiet", "--end-of-options", path, branch), repo);
    if (!r.succeeded()) {
        // git's own words as it wrote them; only a blank text gets the fallback sentence.
        throw GitError(Text::trimWhitespace(r.stderr).isEmpty() ? u"git worktree failed"_s : r.stderr);
    }
}

QCoro::Task<void> addPullRequestWorktree(QString repo, QString path, int number, QString branch, bool fromFork)
{
    co_await checkBranchName(branch, repo);
    QStringList add = GitText::args("worktree", "add", "--quiet");
    if (fromFork) {
        const QString refspec = u"pull/"_s + QString::number(number) + u"/head:"_s + branch;
        co_await git(GitText::args("fetch", "--quiet", "origin", refspec), repo);
        add += GitText::args("--end-of-options", path, branch);
    } else {
        const ShellResult local
            = co_await git(GitText::args("rev-parse", "--verify", "--quiet", u"refs/heads/"_s + branch), repo);
        co_await git(GitText::args("fetch", "--quiet", "--end-of-options", "origin", trackingRefspec(branch)), repo);
        if (local.succeeded())
            add += GitText::args("--end-of-options", path, branch);
        else
            add += GitText::args("--track", "-b", branch, "--end-of-options", path, u"origin/"_s + branch);
    }
    const ShellResult added = co_await git(std::move(add), repo);
    if (!added.succeeded())
        throw GitError(failureMessage(added.stderr, u"git worktree"_s));
}

QCoro::Task<void> excludeContextFolder(QString dir)
{
    const ShellResult r = co_await git(GitText::args("rev-parse", "--git-common-dir"), dir);
    const QString commonDir = Text::trimWhitespace(r.stdout);
    if (commonDir.isEmpty()) {
        qCWarning(lcGit) << "no git folder found for" << dir << "; .context/ is not excluded";
        co_return;
    }
    const QString common = commonDir.startsWith(u'/') ? commonDir : dir + u'/' + commonDir;
    const QString excludePath = common + S("/info/exclude");

    QString text;
    QFile file(excludePath);
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    file.close();
    if (text.split(u'\n', Qt::SkipEmptyParts).contains(S(".context/")))
        co_return;

    QDir().mkpath(common + S("/info"));
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text += u'\n';
    text += S(".context/\n");
    QSaveFile out(excludePath);
    const QByteArray bytes = text.toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        qCWarning(lcGit) << "could not write" << excludePath << ":" << out.errorString();
}

QStringList worktreeIncludePatterns(const std::optional<QString>& fileText)
{
    QStringList patterns;
    if (fileText) {
        for (const QString& raw : fileText->split(u'\n', Qt::SkipEmptyParts)) {
            QString line = Text::trimBlanks(raw);
            // A file saved with CRLF endings must still name its files.
            if (line.endsWith(u'\r'))
                line = Text::trimBlanks(line.chopped(1));
            if (!line.isEmpty() && !line.startsWith(u'#'))
                patterns.append(line);
        }
    }
    if (patterns.isEmpty())
        patterns = {S(".env"), S(".env.*"), S("*.env")};
    return patterns;
}

bool matchesWorktreeInclude(const QString& path, const QStringList& patterns)
{
    const QByteArray whole = path.toUtf8();
    const QByteArray name = path.mid(path.lastIndexOf(u'/') + 1).toUtf8();
    for (const QString& pattern : patterns) {
        const QByteArray p = pattern.toUtf8();
        if (::fnmatch(p.constData(), whole.constData(), 0) == 0
            || ::fnmatch(p.constData(), name.constData(), 0) == 0)
            return true;
    }
    return false;
}

QCoro::Task<QStringList> copyIgnoredFiles(QString src, QString dst)
{
    std::optional<QString> includeText;
    QFile include(src + S("/.worktreeinclude"));
    if (include.open(QIODevice::ReadOnly))
        includeText = QString::fromUtf8(include.readAll());
    const QStringList patterns = worktreeIncludePatterns(includeText);

    // Plain paths (no C-style quoting of non-ASCII names), one per NUL.
    const ShellResult listed = co_await git(GitText::args("-c", "core.quotePath=false", "ls-files", "-z",
                                                          "--others", "--ignored", "--exclude-standard",
                                                          "--directory"),
                                            src);
    if (!listed.succeeded())
        qCWarning(lcGit) << "listing the ignored files of" << src << "failed:" << Text::trimWhitespace(listed.stderr);
    const QStringList paths = GitText::nulFields(listed.stdout);

    // A large tree must not stall the caller's (GUI) thread while files are copied.
    co_return co_await QtConcurrent::run(copyMatching, src, dst, paths, patterns);
}

QCoro::Task<void> removeWorktree(QString repo, QString path)
{
    const ShellResult r = co_await git(
        GitText::args("worktree", "remove", "--force", "--end-of-options", path), repo);
    if (!r.succeeded() && existsNoFollow(QFile::encodeName(path))) {
        // git's own words as it wrote them; only a blank text gets the fallback sentence.
        throw GitError(Text::trimWhitespace(r.stderr).isEmpty() ? S("git worktree failed") : r.stderr);
    }
    const ShellResult pruned = co_await git(GitText::args("worktree", "prune"), repo);
    if (!pruned.succeeded())
        qCWarning(lcGit) << "git worktree prune failed in" << repo << ":" << Text::trimWhitespace(pruned.stderr);
}

QCoro::Task<void> commitAll(QString dir, QString message)
{
    co_await must(GitText::args("add", "-A"), dir);
    co_await must(GitText::args("commit", "--quiet", "-m", message), dir);
}

QCoro::Task<void> push(QString dir, QString branch)
{
    // Pushed by name, a branch like "+x:main" would be a refspec that force-pushes main.
    co_await checkBranchName(branch, dir);
    co_await must(GitText::args("push", "--quiet", "-u", "--end-of-options", "origin", branch), dir);
}

QCoro::Task<void> discardAll(QString dir)
{
    co_await must(GitText::args("reset", "--hard", "--quiet"), dir);
    co_await must(GitText::args("clean", "-fd", "--quiet"), dir);
}

} // namespace Git
