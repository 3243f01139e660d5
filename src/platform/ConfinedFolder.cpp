#include "platform/ConfinedFolder.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ConfinedFolder {

namespace {

QByteArray selfLink(int fd) { return "/proc/self/fd/" + QByteArray::number(fd); }

// What the descriptor `fd` names now: /proc keeps the path of what was opened.
QByteArray realPathOf(int fd)
{
    const QByteArray link = selfLink(fd);
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(link.constData(), target.data(), size_t(target.size()));
    if (length <= 0 || length >= target.size())
        return {};
    target.truncate(length);
    return target;
}

// The kernel's resolution beneath `folder`: -1 with errno set when it refuses, or when it
// has no such call (ENOSYS, or EPERM from a seccomp filter).
int openBeneath(int folder, const char* relative)
{
#ifdef SYS_openat2
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0;; ++attempt) {
        const long fd = ::syscall(SYS_openat2, folder, relative, &how, sizeof how);
        // A rename elsewhere during the walk leaves the kernel unsure; it asks for a retry.
        if (fd >= 0 || errno != EAGAIN || attempt == 3)
            return int(fd);
    }
#else
    (void)folder;
    (void)relative;
    errno = ENOSYS;
    return -1;
#endif
}

bool lacksCall(int error) { return error == ENOSYS || error == EPERM || error == E2BIG || error == EINVAL; }

class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

int openFile(const QString& folder, const QString& relative, QString* realPath, Check check)
{
    if (!folder.startsWith(u'/') || relative.isEmpty() || relative.startsWith(u'/') || relative.contains(QChar(0)))
        return -1;
    QByteArray root = QFile::encodeName(folder);
    // The folder itself, not whatever its name leads to by now: a link swapped in for it
    // has another real path.
    const Descriptor base(::open(root.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (base.get() < 0 || realPathOf(base.get()) != root)
        return -1;
    if (!root.endsWith('/'))
        root += '/';

    const QByteArray name = QFile::encodeName(relative);
    // Opened as a path only: nothing of the file is read, and a FIFO does not wait, until
    // it is known to be a plain file beneath the folder.
    int found = check == Check::kernel ? openBeneath(base.get(), name.constData()) : -1;
    bool judged = found >= 0;
    if (found < 0 && (check == Check::realPath || lacksCall(errno)))
        found = ::openat(base.get(), name.constData(), O_PATH | O_CLOEXEC);
    const Descriptor opened(found);
    if (opened.get() < 0)
        return -1;
    const QByteArray real = realPathOf(opened.get());
    if (real.isEmpty() || (!judged && !(real.startsWith(root) && real.size() > root.size())))
        return -1;
    struct stat status {};
    if (::fstat(opened.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    // Reopened through the descriptor itself, so that the file read is the one judged.
    const int fd = ::open(selfLink(opened.get()).constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && realPath)
        *realPath = QFile::decodeName(real);
    return fd;
}

} // namespace ConfinedFolder
