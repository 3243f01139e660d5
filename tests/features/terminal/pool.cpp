/*
 * Runs pooled terminals against a scripted shell, whose path is compiled in as
 * QUILLMERE_FAKE_SHELL, and reads back what that shell prints about itself. makeStore comes first
 * in a terminal test: it sets the login environment, writes one repository with one workspace and
 * only then builds the store. The test then asks the view pool or a panel for the workspace's
 * view, which starts the shell, and waits with timeouts since output and exits arrive through the
 * event loop. The pools, the login environment and the appearance are shared by the whole process,
 * so cleanup and the tests put them back.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "StoreFixture.h"

#include "core/shell/LoginEnvironment.h"
#include "core/terminal/TerminalPool.h"
#include "features/terminal/TerminalHost.h"
#include "features/terminal/TerminalPanel.h"
#include "features/terminal/TerminalView.h"
#include "features/terminal/TerminalViewPool.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/Chip.h"

#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cerrno>
#include <csignal>

using namespace Qt::StringLiterals;
using namespace StoreFixture;

namespace {

// Everything a terminal's program printed, as text.
struct Transcript {
    // Collects only what arrives after it is connected, so tests create it right after obtaining
    // the view, before the event loop has run and delivered any output.
    explicit Transcript(TerminalView* view)
    {
        QObject::connect(&view->process(), &TerminalProcess::received, view,
                         [this](const QByteArray& bytes) { text += QString::fromUtf8(bytes); });
    }
    QString text;
};

// Signal 0 delivers nothing and only asks whether the process exists. A child that has exited but
// was not waited for still exists, so ESRCH means it was also collected. The check for a positive
// pid matters because kill treats 0 and negative numbers as process groups.
bool reaped(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

const QString fakeShell = QString::fromUtf8(QUILLMERE_FAKE_SHELL);

} // namespace

class TerminalPoolTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppStore> store;
    QTemporaryDir folder;
    Repo r;
    Workspace w;

    // The order matters: the login environment must be in place before a shell starts, and the
    // state must be written before the store is constructed, since the store is handed nothing
    // directly. An empty port gives a workspace without one.
    void makeStore(std::optional<qint64> port = 3100, Environment extra = {})
    {
        reset();
        // TERM and COLORTERM hold values that no terminal here should end up with, so finding
        // xterm-256color and truecolor in the shell proves that the launch replaced them.
        Environment login{{u"PATH"_s, u"/usr/bin:/bin"_s},
                          {u"SHELL"_s, fakeShell},
                          {u"TERM"_s, u"dumb"_s},
                          {u"COLORTERM"_s, u"no"_s}};
        // Inserted after the defaults, so a test can replace one of them, as the missing shell
        // test does with SHELL.
        for (const QString& name : extra.names())
            login.insert(name, extra.value(name));
        LoginEnvironment::reset(login);
        r = repo(u"proj"_s);
        w = workspace(r, u"lima"_s, 1);
        w.path = folder.path();
        w.port = port;
        writeState({r}, {w});
        store = std::make_unique<AppStore>();
    }

private slots:
    // Qt Test calls this after each test function, failed ones included. The terminal is closed
    // while the store still exists, and the environment is reset last.
    void cleanup()
    {
        TerminalPool::shared().close(w.id);
        store.reset();
        LoginEnvironment::reset();
    }

    void startsTheEnvironmentsShellAsALoginShellInTheWorktree()
    {
        makeStore();
        TerminalView* view = TerminalViewPool::shared().view(w, r);
        Transcript out(view);
        // Asking again for the same workspace gives the same view, not a second shell.
        QCOMPARE(TerminalViewPool::shared().view(w, r), view);
        QTRY_VERIFY_WITH_TIMEOUT(out.text.contains(u"ready"_s), EventWait::defaultTimeoutMs);
        // A leading dash in argv[0] is the Unix convention for a login shell. For a shell file
        // named sh the line expected below is "argv:-sh|-l".
        const QString argv0 = u"-"_s + QFileInfo(fakeShell).fileName();
        QVERIFY2(out.text.contains(u"argv:"_s + argv0 + u"|-l\r\n"_s), qPrintable(out.text));
        // The shell reports its directory with symbolic links resolved, so the expected path is
        // made canonical. The workspace variable further down is passed as text and keeps the path
        // as it was given.
        QVERIFY(out.text.contains(u"cwd:"_s + QDir(folder.path()).canonicalPath() + u"\r\n"_s));
        QVERIFY(out.text.contains(u"TERM:xterm-256color\r\n"_s));
        QVERIFY(out.text.contains(u"COLORTERM:truecolor\r\n"_s));
        QVERIFY(out.text.contains(u"QUILLMERE_WORKSPACE_PATH:"_s + folder.path() + u"\r\n"_s));
        // Only the three standard streams may be open: a further number would be a descriptor of
        // the application that leaked into the shell.
        QVERIFY(out.text.contains(u"fds:0,1,2\r\n"_s));
    }

    void aMissingShellIsReportedInTheTerminal()
    {
        makeStore(3100, Environment{{u"SHELL"_s, u"/no/such/shell"_s}});
        TerminalView* view = TerminalViewPool::shared().view(w, r);
        QTRY_VERIFY_WITH_TIMEOUT(view->screen().rowText(0).contains(u"/no/such/shell"_s), EventWait::defaultTimeoutMs);
        // The failed start leaves no process behind, and a pid of 0 stands for that.
        QCOMPARE(view->process().pid(), pid_t(0));
    }

    void theTerminalOutlivesItsPanel()
    {
        makeStore();
        auto panel = std::make_unique<TerminalPanel>(*store, w.id);
        // The QPointer turns null if the view is deleted, which is what the checks after the
        // panel's end rely on.
        QPointer<TerminalView> view = panel->host()->view();
        QVERIFY(view);
        QCOMPARE(view->parentWidget(), panel->host());
        QTRY_VERIFY_WITH_TIMEOUT(view->process().pid() > 0, EventWait::defaultTimeoutMs);
        const pid_t pid = view->process().pid();

        panel.reset();
        QCoreApplication::processEvents();
        QVERIFY(view);
        // A Qt parent deletes its children, so the view survives only if it was taken out of the
        // host before the host died.
        QVERIFY(!view->parentWidget());
        QVERIFY(view->isHidden());
        QVERIFY(view->process().isRunning());

        TerminalPanel again(*store, w.id);
        QCOMPARE(again.host()->view(), view.data());
        // The same pid shows that the new panel took over the running shell instead of starting
        // another.
        QCOMPARE(view->process().pid(), pid);
    }

    void restartAndCloseEndTheShell_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("restart") << true;
        QTest::newRow("core's close (archive)") << false;
    }

    // Both rows must end the old shell. Only the restart row goes on to expect a new view in the
    // same panel; after a close the pool has no view for the workspace.
    void restartAndCloseEndTheShell()
    {
        QFETCH(bool, restart);
        makeStore();
        TerminalPanel panel(*store, w.id);
        QPointer<TerminalView> old = panel.host()->view();
        QTRY_VERIFY_WITH_TIMEOUT(old->process().pid() > 0, EventWait::defaultTimeoutMs);
        const pid_t pid = old->process().pid();

        // A new shell changes no file: nothing that reruns git or gh may hear of it.
        QSignalSpy bumps(store.get(), &AppStore::changesVersionChanged);
        if (restart)
            panel.restart();
        else
            TerminalPool::shared().close(w.id);
        QTRY_VERIFY_WITH_TIMEOUT(reaped(pid), EventWait::defaultTimeoutMs);
        QCOMPARE(bumps.count(), 0);
        QCOMPARE(store->changesVersion(w.id), 0);
        if (!restart) {
            QVERIFY(!TerminalViewPool::shared().find(w.id));
            return;
        }
        TerminalView* fresh = panel.host()->view();
        QVERIFY(fresh != old.data());
        QCOMPARE(fresh->parentWidget(), panel.host());
        QTRY_VERIFY_WITH_TIMEOUT(fresh->process().pid() > 0, EventWait::defaultTimeoutMs);
        QVERIFY(fresh->process().pid() != pid);
        // The old view may live on for a while after it is replaced, so its deletion is waited
        // for.
        QTRY_VERIFY_WITH_TIMEOUT(!old, EventWait::defaultTimeoutMs);
    }

    // The view is never shown, yet 1048576 bytes have to come through. If reading depended on
    // painting, the pty would fill up, the shell would block in its write and "flood:done" would
    // never arrive.
    void aHiddenTerminalDrainsItsOutput()
    {
        makeStore(3100, Environment{{u"FAKESHELL_FLOOD"_s, u"1048576"_s}});
        TerminalView* view = TerminalViewPool::shared().view(w, r);
        QVERIFY(!view->isVisible());
        Transcript out(view);
        QTRY_VERIFY_WITH_TIMEOUT(out.text.contains(u"flood:done"_s), EventWait::defaultTimeoutMs);
        QVERIFY(out.text.size() > 1000000);
        QTRY_VERIFY_WITH_TIMEOUT(view->screen().scrollbackCount() > 1000, EventWait::defaultTimeoutMs);
    }

    // The palette is compared directly after setMode with no wait, so the change must reach a
    // hidden view before setMode returns.
    void restyleReachesHiddenTerminals()
    {
        makeStore();
        const AppearanceMode before = Appearance::shared().mode();
        Appearance::shared().setMode(AppearanceMode::dark);
        TerminalView* view = TerminalViewPool::shared().view(w, r);
        QVERIFY(!view->isVisible());
        QCOMPARE(view->screen().background(), TerminalViewPool::palette(true).background);
        Appearance::shared().setMode(AppearanceMode::light);
        QCOMPARE(view->screen().background(), TerminalViewPool::palette(false).background);
        QCOMPARE(view->screen().foreground(), TerminalViewPool::palette(false).foreground);
        QCOMPARE(view->ansiColors()[1], TerminalViewPool::palette(false).ansi[1]);
        Appearance::shared().setMode(before);
    }

    // The row with port 3100 expects a range of ten ports, 3100 to 3109, joined by an en dash.
    void header_data()
    {
        QTest::addColumn<qint64>("port"); // -1: none
        QTest::addColumn<QString>("chip");
        QTest::newRow("a port block") << qint64(3100) << u"PORT 3100\u20133109"_s;
        QTest::newRow("none") << qint64(-1) << QString();
    }

    void header()
    {
        QFETCH(qint64, port);
        QFETCH(QString, chip);
        makeStore(port < 0 ? std::nullopt : std::optional<qint64>(port));
        TerminalPanel panel(*store, w.id);
        // A panel without a chip counts as empty text, which lets both rows share one comparison.
        QCOMPARE(panel.portChip() ? panel.portChip()->text() : QString(), chip);
        QCOMPARE(panel.restartButton()->toolTip(), u"Restart the shell"_s);
    }

    void homeBecomesATilde_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        const QString home = QDir::homePath();
        QTest::newRow("inside") << home + u"/ws/lima"_s << u"~/ws/lima"_s;
        QTest::newRow("the home itself") << home << u"~"_s;
        // The prefix has to end at a folder boundary. With a home of /home/u, the path /home/ux/ws
        // starts with the same letters but lies outside it and stays as it is.
        QTest::newRow("a longer name") << home + u"x/ws"_s << home + u"x/ws"_s;
        QTest::newRow("outside") << u"/srv/ws"_s << u"/srv/ws"_s;
    }

    void homeBecomesATilde()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        QCOMPARE(TerminalPanel::displayPath(path), shown);
    }

    void noRepositoryNoTerminal()
    {
        makeStore();
        // This workspace belongs to a repository that is left out of the written state, so the
        // store knows the workspace but finds no repository for it.
        Workspace orphan = workspace(repo(u"gone"_s), u"kilo"_s, 2);
        writeState({r}, {w, orphan});
        store = std::make_unique<AppStore>();
        TerminalPanel panel(*store, orphan.id);
        QVERIFY(!panel.host());
        // Nothing may enter the pool for the orphan; cleanup closes only w.id and would leave such
        // a terminal running.
        QVERIFY(!TerminalViewPool::shared().find(orphan.id));
    }
};

QM_TEST(TerminalPoolTest)
#include "pool.moc"
