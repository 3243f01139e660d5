// Checkpoints: snapshots of a working tree kept as commits outside every branch.
#include "core/git/Git.h"

#include "core/git/GitIndex.h"
#include "core/git/GitLog.h"
#include "core/git/GitText.h"
#include "platform/RegularFile.h"
#include "platform/RuntimeFolder.h"
#include "shared/text/Text.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Git {

namespace {

QString S(const char* text) { return QString::fromLatin1(text); }

// Deletes the temporary index however the checkpoint ends.
struct RemoveOnExit {
    QString path;
    ~RemoveOnExit() { QFile::remove(path); }
};

// A checkpoint is never worth failing a message for; the caller gets none, the log the step.
bool failed(const ShellResult& r, const char* step, const QString& dir)
{
    if (r.succeeded())
        return false;
    qCWarning(lcGit) << "checkpoint of" << dir << "failed at" << step << ":" << Text::trimWhitespace(r.stderr);
    return true;
}

// The temporary index lists every file of the tree: it goes where only this user can
// look, the private runtime folder, else the repository's own git folder; never the
// shared temporary folder.
QCoro::Task<std::optional<QString>> indexFolder(QString dir, std::optional<QString> gitFolder)
{
    if (const std::optional<QString> runtime = RuntimeFolder::path())
        co_return *runtime;
    if (gitFolder)
        co_return QFileInfo(*gitFolder).absoluteFilePath();
    const ShellResult r = co_await git(GitText::args("rev-parse", "--absolute-git-dir"), dir);
    if (failed(r, "rev-parse", dir))
        co_return std::nullopt;
    co_return Text::trimWhitespace(r.stdout);
}

// The worktree's own index file, from its git folder when that could be read, else as git
// names it. None when git cannot tell.
QCoro::Task<std::optional<QString>> ownIndexPath(QString dir, std::optional<QString> gitFolder)
{
    if (gitFolder)
        co_return *gitFolder + u"/index"_s;
    const ShellResult own = co_await git(GitText::args("rev-parse", "--git-path", "index"), dir);
    if (!own.succeeded())
        co_return std::nullopt;
    co_return QDir(dir).absoluteFilePath(Text::trimWhitespace(own.stdout));
}

// A larger index is not copied: the checkpoint reads HEAD instead, which gives the same
// tree. Far above the index of any worktree the application is meant for.
constexpr qint64 maxIndexBytes = qint64(512) << 20;

struct IndexCopy {
    bool copied = false;
    // Whether an entry is marked "assume unchanged"; none when the copy could not tell.
    std::optional<bool> assumed;
};

// Copies the worktree's index with its modification time. Git trusts an entry's stat
// data only when the entry is older than the index file, so the copy must not look
// newer than the content it holds: both are taken from one open file, which a
// concurrent git replaces by renaming, never by writing into it. The bytes copied are
// also the ones read for the "assume unchanged" marks.
IndexCopy copyIndex(const QString& from, const QString& to)
{
    IndexCopy result;
    // Git writes a plain file; anything else in its place (a FIFO would block the read and
    // the quit with it, a device may never end) is no index.
    const int in = RegularFile::openForReading(from);
    if (in < 0)
        return result;
    struct stat info {};
    bool ok = ::fstat(in, &info) == 0 && info.st_size <= maxIndexBytes;
    QByteArray content;
    while (ok) {
        char chunk[1 << 16];
        const ssize_t got = ::read(in, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        content.append(chunk, got);
        // Still growing past the cap while read: not git's file.
        ok = content.size() <= maxIndexBytes;
    }
    ::close(in);
    const int out = ok ? ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
    ok = out >= 0;
    for (qsizetype written = 0; ok && written < content.size();) {
        const ssize_t put = ::write(out, content.constData() + written, size_t(content.size() - written));
        ok = put > 0;
        written += put;
    }
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ok = ok && ::futimens(out, times) == 0;
    if (out >= 0)
        ok = ::close(out) == 0 && ok;
    result.copied = ok;
    if (ok)
        result.assumed = GitIndex::anyAssumedUnchanged(content);
    return result;
}

// The worktree's own index as a start: its stat data lets `add -A` hash only files
// that changed. False when there is no index or it cannot be copied.
QCoro::Task<bool> startFromOwnIndex(QString dir, std::optional<QString> gitFolder, QString indexPath)
{
    const std::optional<QString> ownPath = co_await ownIndexPath(dir, gitFolder);
    if (!ownPath || !QFile::exists(*ownPath))
        co_return false;
    const IndexCopy copy = co_await QtConcurrent::run(copyIndex, *ownPath, indexPath);
    if (!copy.copied) {
        qCWarning(lcGit) << "checkpoint of" << dir << "could not copy" << *ownPath << "; reading HEAD instead";
        QFile::remove(indexPath);
        co_return false;
    }
    if (copy.assumed == false)
        co_return true;
    // Files marked "assume unchanged" would keep their staged content; a checkpoint
    // records what is on disk.
    const Environment index{{S("GIT_INDEX_FILE"), indexPath}};
    const ShellResult listed = co_await git(GitText::args("ls-files", "-v", "-z"), dir, index);
    if (!listed.succeeded())
        co_return false;
    QStringList assumed;
    for (QStringView entry : QStringView(listed.stdout).split(u'\0', Qt::SkipEmptyParts)) {
        if (entry.size() > 2 && entry[0].isLower())
            assumed << entry.mid(2).toString();
    }
    if (assumed.isEmpty())
        co_return true;
    const ShellResult cleared =
        co_await git(GitText::args("update-index", "--no-assume-unchanged", "--") + assumed, dir, index);
    co_return cleared.succeeded();
}

} // namespace

bool isCommitId(const QString& id)
{
    if (id.size() != 40 && id.size() != 64)
        return false;
    return std::all_of(id.cbegin(), id.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

QCoro::Task<std::optional<QString>> checkpoint(QString dir)
{
    const std::optional<QString> gitFolder = GitIndex::gitFolder(dir);
    const std::optional<QString> folder = co_await indexFolder(dir, gitFolder);
    if (!folder)
        co_return std::nullopt;
    const QString indexPath = *folder + S("/quillmere-index-")
                              + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const RemoveOnExit cleanup{indexPath};
    // A private index: the real one, HEAD and the branch stay exactly as they are.
    const Environment index{{S("GIT_INDEX_FILE"), indexPath}};

    // Either start gives the same tree: `add -A` makes the index match the worktree.
    bool fromOwnIndex = co_await startFromOwnIndex(dir, gitFolder, indexPath);
    if (!fromOwnIndex)
        QFile::remove(indexPath);
    ShellResult added;
    if (fromOwnIndex) {
        added = co_await git(GitText::args("add", "-A"), dir, index);
        if (!added.succeeded()) {
            failed(added, "add from the worktree's index", dir);
            QFile::remove(indexPath);
            fromOwnIndex = false;
        }
    }
    if (!fromOwnIndex) {
        const ShellResult read = co_await git(GitText::args("read-tree", "HEAD"), dir, index);
        if (failed(read, "read-tree", dir))
            co_return std::nullopt;
        added = co_await git(GitText::args("add", "-A"), dir, index);
        if (failed(added, "add", dir))
            co_return std::nullopt;
    }
    const ShellResult tree = co_await git(GitText::args("write-tree"), dir, index);
    if (failed(tree, "write-tree", dir))
        co_return std::nullopt;

    const Environment identity{
        {S("GIT_AUTHOR_NAME"), S(kCheckpointName)},
        {S("GIT_AUTHOR_EMAIL"), S(kCheckpointEmail)},
        {S("GIT_COMMITTER_NAME"), S(kCheckpointName)},
        {S("GIT_COMMITTER_EMAIL"), S(kCheckpointEmail)},
    };
    const ShellResult commit = co_await git(
        GitText::args("commit-tree", Text::trimWhitespace(tree.stdout), "-p", "HEAD", "-m",
                      "Quillmere checkpoint"),
        dir, identity);
    if (failed(commit, "commit-tree", dir))
        co_return std::nullopt;
    const QString id = Text::trimWhitespace(commit.stdout);
    if (!isCommitId(id)) {
        qCWarning(lcGit) << "checkpoint of" << dir << "gave no commit id";
        co_return std::nullopt;
    }

    // The checkpoint counts as made even if its ref cannot be written.
    const ShellResult ref = co_await git(GitText::args("update-ref", S(kCheckpointRefPrefix) + id, id), dir);
    failed(ref, "update-ref", dir);
    co_return id;
}

QCoro::Task<void> restore(QString dir, QString checkpointId)
{
    // Ids come back from stored transcripts: only a full commit id is ever passed to git.
    if (!isCommitId(checkpointId))
        throw GitError(u"“%1” is not a checkpoint."_s.arg(checkpointId));

    const QString parent = co_await must(GitText::args("rev-parse", checkpointId + u'^'), dir);
    co_await must(GitText::args("reset", "--hard", "--quiet", parent), dir);
    co_await must(GitText::args("clean", "-fd", "--quiet"), dir);
    co_await must(GitText::args("checkout", checkpointId, "--", "."), dir);
    // The files are back; only the index still holds the checkpoint's content.
    const ShellResult unstaged = co_await git(GitText::args("reset", "--quiet"), dir);
    if (!unstaged.succeeded())
        qCWarning(lcGit) << "restored" << dir << "but could not unstage:" << Text::trimWhitespace(unstaged.stderr);
}

} // namespace Git
