/*
 * Runs a program on a new pseudo-terminal and carries bytes both ways through the non-blocking
 * master descriptor. start() prepares everything, forks, and hands the child to a ShellEnd that
 * reports its end, while two socket notifiers drive readAvailable() and flushWrites().
 * closeMaster() gives up the descriptor together with its notifiers, and the other methods read
 * m_master < 0 as "gone". The end of output and the end of the process are noticed separately, so
 * neither may be taken as a sign of the other.
 */
#include "core/terminal/TerminalProcess.h"

#include "core/shell/ChildGroups.h"
#include "core/shell/ShellLog.h"
#include "core/terminal/ShellEnd.h"
#include "platform/Environment.h"

#include <QFile>
#include <QSet>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Raw pointers to started objects. An object leaves the set when its program is reaped or in
// terminate(), which the destructor calls too, so no dangling entry stays behind.
QSet<TerminalProcess*>& running()
{
    static QSet<TerminalProcess*> processes;
    return processes;
}

// NUL-terminated copies that stay put, and the pointer array over them, for execve.
struct CStrings {
    explicit CStrings(const QStringList& list)
    {
        storage.reserve(list.size());
        for (const QString& s : list)
            storage.push_back(s.toLocal8Bit());
        // A second pass, once storage has stopped growing. The pointers refer into storage, so
        // this object must live until execve.
        for (QByteArray& s : storage)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    std::vector<QByteArray> storage;
    std::vector<char*> pointers;
};

// The fields of winsize are 16 bits wide: 0 rows become 1, and 70000 columns become 65535 instead
// of wrapping round to 4464.
winsize windowSize(int rows, int cols)
{
    winsize size{};
    size.ws_row = static_cast<unsigned short>(qBound(1, rows, 0xFFFF));
    size.ws_col = static_cast<unsigned short>(qBound(1, cols, 0xFFFF));
    return size;
}

// Between fork and exec only async-signal-safe calls: everything is prepared before.
[[noreturn]] void runChild(const char* program, char* const* argv, char* const* envp, const char* folder,
                           const QByteArray& failure, int openMax)
{
    // Ignored signals and the blocked mask survive exec, so both are reset for the new program.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &standard, nullptr); // SIGKILL, SIGSTOP and libc's own refuse: fine
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Descriptors 0 to 2 are the terminal already. The loop does the same work where close_range
    // fails, as on kernels that lack it.
    if (::close_range(3, ~0U, 0) != 0) {
        for (int fd = 3; fd < openMax; ++fd)
            ::close(fd);
    }

    // IUTF8 lets the terminal's line editing erase a whole UTF-8 character at once.
    termios modes{};
    if (::tcgetattr(STDIN_FILENO, &modes) == 0) {
        modes.c_iflag |= IUTF8;
        modes.c_cc[VERASE] = 0x7f;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    }

    // execve returns only on failure, so the message covers a folder that cannot be entered as
    // well as a program that does not start. _exit skips the exit handlers copied from the parent.
    if (::chdir(folder) == 0)
        ::execve(program, argv, envp);
    (void)!::write(STDOUT_FILENO, failure.constData(), size_t(failure.size()));
    ::_exit(127);
}

} // namespace

TerminalProcess::TerminalProcess(QObject* parent)
    : QObject(parent)
{
}

TerminalProcess::~TerminalProcess()
{
    // ShellEnd belongs to the application object and can outlive this one, so its callback, which
    // captures `this`, is cancelled after the hang-up is under way.
    terminate();
    if (m_end)
        m_end->cancelCallback();
}

std::optional<QString> TerminalProcess::start(const Launch& launch, int rows, int cols)
{
    // m_pid keeps its value after the program ends, so an object that has started one program
    // refuses another.
    if (m_pid > 0)
        return u"The terminal already runs a program."_s;
    if (!Environment::isExecutableFile(launch.program))
        return u"Cannot start %1: no executable file there."_s.arg(launch.program);

    // Built before the fork: allocating in the child could deadlock on a heap lock that another
    // thread held at that moment.
    const QByteArray program = QFile::encodeName(launch.program);
    const QByteArray folder = QFile::encodeName(launch.workingDirectory);
    CStrings argv(QStringList{launch.argument0} + launch.arguments);
    CStrings envp(launch.environment);
    const QByteArray failure = "\r\nCannot start " + program + " in " + folder + "\r\n";
    // Bounds the fallback close loop: -1 (no fixed limit) becomes 256, and huge limits stop at
    // 1048576.
    const int openMax = int(qBound(long(256), ::sysconf(_SC_OPEN_MAX), long(1 << 20)));
    winsize size = windowSize(rows, cols);

    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0)
        return u"Cannot open a terminal: %1"_s.arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (pid == 0)
        runChild(program.constData(), argv.pointers.data(), envp.pointers.data(), folder.constData(), failure,
                 openMax);

    // The master must not leak into later children (an agent holding it would keep the
    // shell from ever seeing its hang-up).
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    m_master = master;
    m_pid = pid;
    ChildGroups::add(pid);
    running().insert(this);

    // m_exited is set before the signal, so a slot on exited() already sees isRunning() as false.
    m_end = ShellEnd::watch(pid, [this](int status) {
        m_exited = true;
        running().remove(this);
        emit exited(status);
    });
    m_readNotifier = new QSocketNotifier(master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &TerminalProcess::readAvailable);
    m_writeNotifier = new QSocketNotifier(master, QSocketNotifier::Write, this);
    // A pty can take input nearly all the time, so this notifier would fire without pause;
    // flushWrites() enables it only while bytes wait.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &TerminalProcess::flushWrites);
    return std::nullopt;
}

void TerminalProcess::readAvailable()
{
    if (m_master < 0)
        return;
    QByteArray bytes(readChunk, Qt::Uninitialized);
    qsizetype filled = 0;
    bool ended = false;
    // Gathers several reads into one received() until the chunk is full or the pty has no more for
    // now (EAGAIN).
    while (filled < readChunk) {
        const ssize_t n = ::read(m_master, bytes.data() + filled, size_t(readChunk - filled));
        if (n > 0) {
            filled += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EIO (or end of file): every holder of the terminal's other side has closed it.
        ended = n == 0 || errno != EAGAIN;
        break;
    }
    if (filled > 0) {
        bytes.truncate(filled);
        emit received(bytes);
    }
    // A slot on received() may have called terminate(), which leaves m_readNotifier null and the
    // master closed.
    if (ended && m_readNotifier)
        closeMaster();
}

void TerminalProcess::write(const QByteArray& bytes)
{
    if (m_master < 0 || bytes.isEmpty())
        return;
    m_pending += bytes;
    // An enabled notifier means earlier bytes still wait; the new ones have joined behind them and
    // go out when it fires.
    if (!m_writeNotifier->isEnabled())
        flushWrites();
}

void TerminalProcess::flushWrites()
{
    while (!m_pending.isEmpty() && m_master >= 0) {
        const ssize_t n = ::write(m_master, m_pending.constData(), size_t(m_pending.size()));
        if (n > 0) {
            m_pending.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            m_writeNotifier->setEnabled(true);
            return;
        }
        qCWarning(lcShell) << "Input to a terminal's program was lost:" << std::strerror(errno);
        // An empty queue also ends the loop, so a failing descriptor is not tried again for the
        // same bytes.
        m_pending.clear();
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

void TerminalProcess::resize(int rows, int cols)
{
    if (m_master < 0)
        return;
    const winsize size = windowSize(rows, cols);
    if (::ioctl(m_master, TIOCSWINSZ, &size) != 0)
        qCWarning(lcShell) << "Cannot resize a terminal:" << std::strerror(errno);
}

void TerminalProcess::closeMaster()
{
    // Called from the read notifier's own signal too: it may only go once that returns.
    for (QSocketNotifier* notifier : std::array{m_readNotifier, m_writeNotifier}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    // The notifiers live on until the event loop deletes them, so the members are cleared now to
    // keep other methods off them.
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    m_pending.clear();
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

void TerminalProcess::terminate()
{
    // The callback stays in place here, so exited() can still follow once the child is reaped.
    running().remove(this);
    closeMaster();
    if (m_end && !m_end->reaped())
        m_end->hangUp();
}

void TerminalProcess::hangUpAll()
{
    // A copy, because terminate() removes each process from the set being walked.
    const QSet<TerminalProcess*> processes = running();
    for (TerminalProcess* process : processes)
        process->terminate();
}
