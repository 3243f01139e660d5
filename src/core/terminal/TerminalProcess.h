#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

class QSocketNotifier;
class ShellEnd;

// A program on a pseudo-terminal of its own: the shell of the inspector's terminal. It
// leads a new session whose controlling terminal is that pty, starts with the pty's size,
// and inherits neither descriptors nor ignored or blocked signals of the application.
// Output is read on the GUI thread as it comes, whether anyone shows it or not, so a busy
// program never stalls on a full pty.
class TerminalProcess : public QObject {
    Q_OBJECT
public:
    struct Launch {
        QString program;              // an absolute path
        QStringList arguments;        // after argument zero
        QString argument0;            // what the program sees as its name
        QStringList environment;      // "NAME=value" each, exactly these
        QString workingDirectory;
    };

    explicit TerminalProcess(QObject* parent = nullptr);
    // Hangs the shell up, as terminate() does.
    ~TerminalProcess() override;

    // Starts the program at that size. A program that is missing or not executable is not
    // forked at all: the reason comes back, for the terminal to show.
    std::optional<QString> start(const Launch& launch, int rows, int cols);

    bool isRunning() const { return m_pid > 0 && !m_exited; }
    pid_t pid() const { return m_pid; }

    // Sends bytes to the program; what the pty cannot take yet waits, in order.
    void write(const QByteArray& bytes);
    // Tells the pty (and so the program, by SIGWINCH) its new size.
    void resize(int rows, int cols);

    // Ends the program: closes the pty, hangs up its process group and kills what is left
    // of it about two seconds later, then reaps it. Returns at once.
    void terminate();

    // The hang-up of every terminal that still runs, for the application's quit; nothing
    // waits for them.
    static void hangUpAll();

    // The most read from the pty in one wake-up: the rest waits for the next turn of the
    // event loop, so a flood of output cannot starve the interface.
    static constexpr qsizetype readChunk = 64 * 1024;

signals:
    void received(const QByteArray& bytes);
    // The program has ended and was reaped; the wait status as waitpid gives it.
    void exited(int status);

private:
    void readAvailable();
    void flushWrites();
    void closeMaster();

    int m_master = -1;
    pid_t m_pid = 0;
    bool m_exited = false;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QByteArray m_pending;
    QPointer<ShellEnd> m_end;
};
