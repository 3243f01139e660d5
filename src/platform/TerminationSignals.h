#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (a kill, Ctrl+C in the starting terminal, the terminal or the
// session going away) delivered as a Qt signal on the GUI thread, so that the application
// leaves through its ordinary quit instead of dying with its children still running. The
// handler only writes the signal's number into a pipe that the event loop reads.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers on first use; the object lives as long as the process.
    static TerminationSignals& instance();

signals:
    void received(int signal);

private:
    TerminationSignals();
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};
