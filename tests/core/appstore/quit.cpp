#include "TestRegistry.h"

#include "EventWait.h"
#include "ProcessScan.h"
#include "RepoFixture.h"

#include <QProcess>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace RepoFixture;

namespace {

QStringList sleepsIn(const QString& folder)
{
    QStringList found;
    for (const pid_t pid : ProcessScan::processesIn(folder)) {
        const QString command = ProcessScan::commandLine(pid);
        if (command.startsWith(u"sleep "_s))
            found.append(command);
    }
    found.sort();
    return found;
}

} // namespace

class QuitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { GitFixture::configureHome(); }

    // A run script's "cmd &" ignores the interrupt, a script may ignore the terminate too,
    // and a setup script is no run script: none may outlive the application, though its
    // event loop is gone.
    void nothingOfOursOutlivesTheQuit_data()
    {
        QTest::addColumn<QString>("runScript");
        QTest::addColumn<QStringList>("sleeps");
        QTest::newRow("child in the background")
            << u"{ sleep 1001 & sleep 1002; }"_s << QStringList{u"sleep 1001"_s, u"sleep 1002"_s};
        QTest::newRow("terminate ignored") << u"trap '' TERM INT; sleep 1001"_s << QStringList{u"sleep 1001"_s};
    }
    void nothingOfOursOutlivesTheQuit()
    {
        QFETCH(QString, runScript);
        QFETCH(QStringList, sleeps);
        Setup s = make({}, false);
        s.repo.setupScript = u"sleep 1003"_s;
        s.repo.runScript = runScript;
        StoreFixture::writeState({s.repo}, {});

        QProcess app;
        app.setProgram(QString::fromUtf8(QUILLMERE_CHILD_HELPER));
        app.setArguments({u"quit"_s});
        app.setWorkingDirectory(s.root);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start();
        QVERIFY(app.waitForStarted(-1));

        QStringList all = sleeps + QStringList{u"sleep 1003"_s};
        all.sort();
        const bool running = QTest::qWaitFor([&] { return sleepsIn(s.workspacesRoot()) == all; },
                                             EventWait::defaultTimeoutMs);
        if (!running) {
            app.kill();
            app.waitForFinished(-1);
        }
        QVERIFY2(running, qPrintable(sleepsIn(s.workspacesRoot()).join(u", "_s)));

        app.write("quit\n");
        QVERIFY(app.waitForFinished(EventWait::defaultTimeoutMs));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);

        // The check below names what is left; the wait only gives the reaper its time, which
        // is seconds on an idle machine and far less than what the sleeps would last.
        (void)QTest::qWaitFor([&] { return ProcessScan::processesIn(s.root).isEmpty(); }, 120000);
        const QList<pid_t> left = ProcessScan::processesIn(s.root);
        QStringList names;
        for (const pid_t pid : left) {
            names.append(ProcessScan::commandLine(pid));
            ::kill(pid, SIGKILL);
        }
        QVERIFY2(left.isEmpty(), qPrintable(names.join(u", "_s)));
    }
};

QM_TEST(QuitTest)
#include "quit.moc"
