#include "TestRegistry.h"

#include "GitFixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

struct Ended {
    bool ended = false;
    QByteArray output;
};

// Runs the child helper as the session leader of a new terminal, the way the application
// runs when it was started from one, and reads the terminal until the helper ends.
Ended underTerminal(const QStringList& arguments, int ms)
{
    QList<QByteArray> bytes{QByteArrayLiteral(QUILLMERE_CHILD_HELPER)};
    for (const QString& argument : arguments)
        bytes.append(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Ended result;
    if (pid < 0)
        return result;
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    const QDeadlineTimer deadline(ms);
    auto drain = [&] {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(master, buffer, sizeof buffer)) > 0)
            result.output.append(buffer, n);
    };
    while (!deadline.hasExpired()) {
        drain();
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            result.ended = true;
            break;
        }
        // The loopback server answers from this event loop.
        QTest::qWait(20);
    }
    drain();
    if (!result.ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // Closing the terminal hangs up whatever of the helper's is still stopped on it.
    ::close(master);
    return result;
}

} // namespace

class SessionsTest : public QObject {
    Q_OBJECT

    QTcpServer server;

private slots:
    void initTestCase()
    {
        GitFixture::configureHome();
        // Nothing may answer for the user, nor stand between git and the loopback server.
        for (const char* name : {"GIT_ASKPASS", "SSH_ASKPASS", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
        // An address that asks for a password, as a private https remote does.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"private\"\r\n"
                                  "Content-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
    }

    // A child that asks the terminal for an answer must fail at once, not wait stopped
    // for ever in the background of the terminal the application was started from.
    void promptsFailInsteadOfStopping_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        const QString folder = QDir::tempPath();
        QTest::newRow("git asks for a user name")
            << QStringList{u"git"_s, folder, u"ls-remote"_s,
                           u"http://127.0.0.1:"_s + QString::number(server.serverPort()) + u"/private.git"_s}
            << u"terminal prompts disabled"_s;
        QTest::newRow("a script reads the terminal")
            << QStringList{u"run"_s, u"/bin/sh"_s, u"-c"_s, u"read answer < /dev/tty"_s} << u"/dev/tty"_s;
    }

    void promptsFailInsteadOfStopping()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        const Ended run = underTerminal(arguments, 30000);
        QVERIFY2(run.ended, run.output.constData());
        const QString output = QString::fromLocal8Bit(run.output);
        QVERIFY2(output.contains(said), qPrintable(output));
        QVERIFY2(!output.contains(u"status 0"_s), qPrintable(output));
    }
};

QM_TEST(SessionsTest)
#include "sessions.moc"
