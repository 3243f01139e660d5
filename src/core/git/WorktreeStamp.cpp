#include "core/git/WorktreeStamp.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <dirent.h>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray fileText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(4096).trimmed();
}

// Identity and last change of one file; "-" when it is missing.
QByteArray fileStamp(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArrayLiteral("-");
    return QByteArray::number(qulonglong(st.st_ino)) + ':' + QByteArray::number(qlonglong(st.st_size)) + ':'
        + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qlonglong(st.st_mtim.tv_nsec))
        + ':' + QByteArray::number(qlonglong(st.st_ctim.tv_sec)) + '.'
        + QByteArray::number(qlonglong(st.st_ctim.tv_nsec));
}

struct Walk {
    qint64 latestSec = 0;
    qint64 latestNsec = 0;
    qint64 entries = 0;
    bool failed = false;

    void note(const struct stat& st)
    {
        ++entries;
        if (st.st_ctim.tv_sec > latestSec || (st.st_ctim.tv_sec == latestSec && st.st_ctim.tv_nsec > latestNsec)) {
            latestSec = st.st_ctim.tv_sec;
            latestNsec = st.st_ctim.tv_nsec;
        }
    }

    // Relative to an open folder, without following links: a link's own change is what counts.
    void folder(int fd, bool top)
    {
        DIR* d = ::fdopendir(fd);
        if (!d) {
            ::close(fd);
            failed = true;
            return;
        }
        while (const dirent* e = ::readdir(d)) {
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            // The git folder (or file) changes with every git command; HEAD and the index
            // stand for what matters in it.
            if (top && qstrcmp(name, ".git") == 0)
                continue;
            struct stat st {};
            if (::fstatat(::dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone meanwhile: its folder's ctime moved
            note(st);
            if (S_ISDIR(st.st_mode)) {
                const int sub = ::openat(::dirfd(d), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0)
                    folder(sub, false);
            }
        }
        ::closedir(d);
    }
};

} // namespace

namespace WorktreeStamp {

QByteArray of(const QString& dir, const QString& base)
{
    // A linked worktree's .git is a file naming its own git folder; the refs live in the
    // common one.
    QString gitDir = dir + u"/.git"_s;
    if (QFileInfo(gitDir).isFile()) {
        const QByteArray line = fileText(gitDir);
        if (!line.startsWith("gitdir: "))
            return {};
        gitDir = QDir(dir).absoluteFilePath(QString::fromUtf8(line.mid(8)));
    }
    const QByteArray head = fileText(gitDir + u"/HEAD"_s);
    if (head.isEmpty())
        return {};
    QString commonDir = gitDir;
    if (const QByteArray common = fileText(gitDir + u"/commondir"_s); !common.isEmpty())
        commonDir = QDir(gitDir).absoluteFilePath(QString::fromUtf8(common));

    QByteArray stamp = "head " + head + '\n';
    if (head.startsWith("ref: "))
        stamp += "ref " + fileText(commonDir + u'/' + QString::fromUtf8(head.mid(5))) + '\n';
    for (const QString& ref : {u"refs/remotes/origin/"_s + base, u"refs/heads/"_s + base})
        stamp += "base " + fileText(commonDir + u'/' + ref) + '\n';
    stamp += "packed " + fileStamp(commonDir + u"/packed-refs"_s) + '\n';
    stamp += "index " + fileStamp(gitDir + u"/index"_s) + '\n';
    stamp += "exclude " + fileStamp(commonDir + u"/info/exclude"_s) + '\n';

    Walk walk;
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat top {};
    if (::fstat(fd, &top) == 0)
        walk.note(top);
    walk.folder(fd, true);
    if (walk.failed)
        return {};
    // The index's rewrite counts as a change too.
    if (struct stat index {}; ::stat(QFile::encodeName(gitDir + u"/index"_s).constData(), &index) == 0)
        walk.note(index);
    // A change within the file system's timestamp granularity of now could be followed by
    // another with the same ctime: such a stamp says nothing.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (walk.latestSec >= qint64(now.tv_sec) - 1)
        return {};
    stamp += "tree " + QByteArray::number(walk.latestSec) + '.' + QByteArray::number(walk.latestNsec) + ' '
        + QByteArray::number(walk.entries) + '\n';
    return QCryptographicHash::hash(stamp, QCryptographicHash::Sha1).toHex();
}

} // namespace WorktreeStamp
