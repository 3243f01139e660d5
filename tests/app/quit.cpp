#include "TestRegistry.h"

#include "EventWait.h"
#include "StoreFixture.h"
#include "TurnFixture.h"

#include "app/QuillmereApp.h"
#include "app/QuitPath.h"
#include "features/window/MainWindow.h"
#include "features/commands/LeaveGuard.h"
#include "features/settings/SettingsWindow.h"
#include "platform/RuntimeFolder.h"

#include <QApplication>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace TurnFixture;

namespace {

// An agent that takes its time over an interrupt: it leaves a mark at once and exits a
// second later, so that a quit that waited for it would be seen.
QString slowAgent(const QString& dir)
{
    const QString program = dir + u"/agent"_s;
    writeText(program, u"#!/bin/sh\n"
                       u"case \"$1 $2\" in \"auth status\"|\"login status\") exit 1 ;; esac\n"
                       u"trap 'echo interrupted > \"%1/marker\"; sleep 1; exit 130' INT TERM\n"
                       u": > \"%1/started\"\n"
                       u"while :; do sleep 0.05; done\n"_s.arg(dir));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
}

bool listening()
{
    QLocalSocket socket;
    socket.connectToServer(RuntimeFolder::path().value_or(QString()) + u"/instance.socket"_s);
    return socket.waitForConnected(200);
}

// A detail with unsaved work that answers the question as told and counts the asks.
class UnsavedDetail : public QWidget, public LeaveGuard {
public:
    bool discard = false;
    int asked = 0;
    bool holdsUnsavedWork() const override { return true; }
    QCoro::Task<bool> confirmLeave() override
    {
        ++asked;
        co_return discard;
    }
};

} // namespace

class QuitTest : public QObject {
    Q_OBJECT

    // Runs the event loop as the application does until the quit path ends it; the
    // trigger runs once the loop is going.
    static int runUntilQuit(std::function<void()> trigger)
    {
        QTimer::singleShot(0, qApp, std::move(trigger));
        // A quit path that never fires must not hang the test.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
        guard.start(30000);
        return QApplication::exec();
    }

private slots:
    void init()
    {
        StoreFixture::reset();
        presetLoginEnvironment();
    }

    void quitInterruptsTurnsWithoutWaiting_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("menu") << u"menu"_s;
        QTest::newRow("window closed with settings open") << u"close"_s;
        QTest::newRow("SIGTERM") << u"SIGTERM"_s;
        QTest::newRow("SIGINT") << u"SIGINT"_s;
        QTest::newRow("SIGHUP") << u"SIGHUP"_s;
    }
    void quitInterruptsTurnsWithoutWaiting()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        UserDefaults::standard().setValue(AgentSettings::claudePathKey, slowAgent(dir.path()));
        Repo r = StoreFixture::repo(u"r"_s);
        r.path = dir.filePath(u"repo"_s);
        makeRepo(r.path);
        Workspace w = StoreFixture::workspace(r, u"w"_s, 1);
        w.path = r.path;
        StoreFixture::writeState({r}, {w});

        QuillmereApp app;
        app.store().send(u"work"_s, w.id);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(u"started"_s)), EventWait::defaultTimeoutMs);
        QVERIFY(app.store().isRunning(w.id));
        app.window().show();
        if (how == u"close")
            SettingsWindow::present(app.store());

        const int status = runUntilQuit([&] {
            if (how == u"menu") {
                for (QAction* menu : app.window().menuBar()->actions())
                    for (QAction* action : menu->menu()->actions())
                        if (action->text() == u"Quit")
                            action->trigger();
            } else if (how == u"close") {
                app.window().close();
            } else {
                ::raise(how == u"SIGTERM" ? SIGTERM : how == u"SIGINT" ? SIGINT : SIGHUP);
            }
        });
        QCOMPARE(status, 0);
        // The loop ended before the agent did: nobody waited for it.
        QVERIFY(app.store().isRunning(w.id));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(u"marker"_s)), EventWait::defaultTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!app.store().isRunning(w.id), EventWait::defaultTimeoutMs);
    }

    // The real application leaves with status 0 on SIGTERM, and the next start is the
    // running instance.
    void aTerminatedApplicationExitsCleanly()
    {
        for (int round = 0; round < 2; ++round) {
            QProcess app;
            app.setProgram(QString::fromUtf8(QUILLMERE_APP));
            app.setProcessChannelMode(QProcess::ForwardedChannels);
            app.start();
            QVERIFY(app.waitForStarted(-1));
            QVERIFY2(QTest::qWaitFor([&] { return listening() || app.state() == QProcess::NotRunning; },
                                     EventWait::defaultTimeoutMs),
                     "the application did not start listening");
            QCOMPARE(app.state(), QProcess::Running);
            app.terminate();
            QVERIFY(app.waitForFinished(EventWait::defaultTimeoutMs));
            QCOMPARE(app.exitStatus(), QProcess::NormalExit);
            QCOMPARE(app.exitCode(), 0);
            QVERIFY(!listening());
        }
    }

    // The Quit command asks a detail with unsaved work first, like closing the window:
    // kept, the application goes on; discarded, it quits.
    void quitAsksAboutUnsavedWork_data()
    {
        QTest::addColumn<bool>("discard");
        QTest::newRow("kept") << false;
        QTest::newRow("discarded") << true;
    }
    void quitAsksAboutUnsavedWork()
    {
        QFETCH(bool, discard);
        QuillmereApp app;
        QPointer<UnsavedDetail> detail;
        app.window().setCloudDetailFactory([&detail, discard](AppStore&, const QString&) {
            detail = new UnsavedDetail;
            detail->discard = discard;
            return MainWindow::CloudDetail{detail.data(), nullptr};
        });
        app.store().setCloudSelection(u"p1"_s);
        app.window().show();
        QTRY_VERIFY_WITH_TIMEOUT(detail, EventWait::defaultTimeoutMs);

        const int status = runUntilQuit([&] {
            for (QAction* menu : app.window().menuBar()->actions())
                for (QAction* action : menu->menu()->actions())
                    if (action->text() == u"Quit")
                        action->trigger();
            if (!discard)
                QTimer::singleShot(500, qApp, [] { QCoreApplication::exit(42); });
        });
        QCOMPARE(status, discard ? 0 : 42);
        QVERIFY(detail);
        QCOMPARE(detail->asked, 1);
        QCOMPARE(app.window().isVisible(), !discard);
    }
};

QM_TEST(QuitTest)
#include "quit.moc"
