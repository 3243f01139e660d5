#include "TestRegistry.h"

#include "EventWait.h"
#include "StoreFixture.h"
#include "TurnFixture.h"

#include "core/shell/ChildGroups.h"
#include "core/shell/StreamingProcess.h"
#include "features/run/LogView.h"
#include "features/run/RunPanel.h"
#include "features/inspector/InspectorView.h"
#include "shared/components/ElidedLabel.h"
#include "shared/components/EmptyState.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A process that has ended but waits for its reaper does not run.
bool runs(pid_t pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return !text.mid(text.lastIndexOf(')') + 2).startsWith('Z');
}

} // namespace

// The Run tab over a real folder, real runs of the login shell, and the store's records.
class RunPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    Repo r;
    Workspace w;

    void write(const QString& runScript, const QString& extraActions = {})
    {
        r.runScript = runScript;
        r.extraActions = extraActions;
        StoreFixture::writeState({r}, {w});
    }

private slots:
    void initTestCase()
    {
        // The run's address opens the Preview tab; its page is the web tests' affair.
        qputenv("QUILLMERE_WEB_MODULE", "/nonexistent/libquillmere_web.so");
    }

    void init()
    {
        StoreFixture::reset();
        TurnFixture::presetLoginEnvironment();
        dir = std::make_unique<QTemporaryDir>();
        r = StoreFixture::repo(u"shop"_s);
        w = StoreFixture::workspace(r, u"w"_s, 1);
        w.path = dir->path();
    }

    void suggestionsFollowTheWorktreesFiles_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("npm") << QStringList{u"package.json"_s} << QStringList{u"npm run dev"_s, u"npm start"_s};
        QTest::newRow("pnpm") << QStringList{u"package.json"_s, u"pnpm-lock.yaml"_s}
                              << QStringList{u"pnpm run dev"_s, u"pnpm start"_s};
        QTest::newRow("bun.lockb beats pnpm")
            << QStringList{u"package.json"_s, u"bun.lockb"_s, u"pnpm-lock.yaml"_s}
            << QStringList{u"bun run dev"_s, u"bun start"_s};
        QTest::newRow("bun.lock") << QStringList{u"package.json"_s, u"bun.lock"_s}
                                  << QStringList{u"bun run dev"_s, u"bun start"_s};
        QTest::newRow("manage.py beats Cargo.toml") << QStringList{u"Cargo.toml"_s, u"manage.py"_s}
                                                    << QStringList{u"python manage.py runserver"_s};
        QTest::newRow("cargo") << QStringList{u"Cargo.toml"_s} << QStringList{u"cargo run"_s};
        QTest::newRow("package.json beats index.html") << QStringList{u"index.html"_s, u"package.json"_s}
                                                       << QStringList{u"npm run dev"_s, u"npm start"_s};
        QTest::newRow("a folder counts") << QStringList{u"index.html/"_s}
                                         << QStringList{u"python3 -m http.server 8000"_s};
        QTest::newRow("nothing") << QStringList{u"README.md"_s} << QStringList();
    }

    void suggestionsFollowTheWorktreesFiles()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, expected);
        QDir folder(dir->path());
        for (const QString& name : files) {
            if (name.endsWith(u'/'))
                QVERIFY(folder.mkpath(name));
            else
                StoreFixture::writeFile(folder.filePath(name), "{}");
        }
        QCOMPARE(RunPanel::suggestions(dir->path()), expected);
    }

    void theSetupFormSavesTheCommandAsTyped()
    {
        StoreFixture::writeFile(dir->filePath(u"Cargo.toml"_s), "");
        // Only spaces: the form, with the spaces in the field.
        write(u"   "_s);
        AppStore store;
        RunPanel panel(store, w.id, {});
        QVERIFY(panel.showsSetup());
        QCOMPARE(panel.scriptField()->text(), u"   "_s);
        QVERIFY(!panel.saveAndRunButton()->isEnabled());
        QCOMPARE(panel.saveAndRunButton()->text(), u"Save && Run"_s);
        // Return with a blank field saves and runs nothing.
        QTest::keyClick(panel.scriptField(), Qt::Key_Return);
        QCOMPARE(store.repo(r.id)->runScript, r.runScript);
        QVERIFY(!store.runProcess(w.id));

        // A suggestion fills the field and runs nothing.
        QCOMPARE(panel.suggestionButtons().size(), 1);
        panel.suggestionButtons().first()->click();
        QCOMPARE(panel.scriptField()->text(), u"cargo run"_s);
        QVERIFY(panel.saveAndRunButton()->isEnabled());
        QVERIFY(store.runLogs().isEmpty());

        // A line break is content: the controls show, though the store has nothing to run.
        panel.scriptField()->setText(u"\t"_s);
        QVERIFY(!panel.saveAndRunButton()->isEnabled());
        panel.scriptField()->setText(u"  true  "_s);
        panel.saveAndRunButton()->click();
        QCOMPARE(store.repo(r.id)->runScript, u"  true  "_s);
        QVERIFY(!panel.showsSetup());
        QCOMPARE(panel.commandLabel()->text(), u"  true  "_s);
        QVERIFY(store.runLog(w.id).startsWith(u"$ true\n"_s));
        QTRY_VERIFY_WITH_TIMEOUT(store.runLog(w.id).contains(u"[exited with code 0]"_s), EventWait::defaultTimeoutMs);
    }

    void aLineBreakIsNotBlank()
    {
        write(u"\n"_s);
        AppStore store;
        RunPanel panel(store, w.id, {});
        QVERIFY(!panel.showsSetup());
        panel.runButton()->click();
        QVERIFY(store.runLogs().isEmpty());
        QVERIFY(!store.runProcess(w.id));
    }

    void actionsShowWithTwoOrMore_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("none") << QString() << QStringList();
        QTest::newRow("one extra") << u"Tests: echo tests"_s << QStringList{u"Run"_s, u"Tests"_s};
        QTest::newRow("ill-formed lines") << u"Tests:\n: x\nLint & fix: echo lint"_s
                                          << QStringList{u"Run"_s, u"Lint && fix"_s};
    }

    void actionsShowWithTwoOrMore()
    {
        QFETCH(QString, extra);
        QFETCH(QStringList, names);
        write(u"sleep 1000"_s, extra);
        AppStore store;
        RunPanel panel(store, w.id, {});
        panel.show();
        QCOMPARE(panel.actionsButton()->isVisible(), !names.isEmpty());
        // Nothing has run: the empty state holds the log's place.
        QVERIFY(panel.logEmptyState()->isVisible());
        QVERIFY(!panel.logView()->isVisible());
        QStringList shown;
        for (QAction* action : panel.actionsButton()->menu()->actions())
            shown << action->text();
        if (!names.isEmpty())
            QCOMPARE(shown, names);
    }

    void anActionReplacesTheRunningScript()
    {
        write(u"echo first; sleep 1000"_s, u"Other: echo second; sleep 1000"_s);
        AppStore store;
        RunPanel panel(store, w.id, {});
        panel.show();
        panel.runButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(store.runLog(w.id).contains(u"\nfirst\n"_s), EventWait::defaultTimeoutMs);
        QCOMPARE(panel.runButton()->text(), u"Stop"_s);
        panel.actionsButton()->menu()->actions().at(1)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(store.runLog(w.id).contains(u"\nsecond\n"_s), EventWait::defaultTimeoutMs);
        QVERIFY(store.runLog(w.id).startsWith(u"$ echo second; sleep 1000\n"_s));
        panel.runButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(panel.runButton()->text(), u"Run"_s, EventWait::defaultTimeoutMs);
    }

    void aMissingRepositoryShowsTheControls()
    {
        StoreFixture::writeState({}, {w});
        AppStore store;
        RunPanel panel(store, w.id, {});
        panel.show();
        QVERIFY(!panel.showsSetup());
        QCOMPARE(panel.commandLabel()->text(), QString());
        QVERIFY(!panel.actionsButton()->isVisible());
        panel.runButton()->click();
        QVERIFY(store.runLogs().isEmpty());
    }

    // The main road through the inspector: set up, run, follow the address, stop.
    void aRealRunInTheInspector()
    {
        write(QString());
        AppStore store;
        InspectorView inspector(store, w.id, InspectorTab::run);
        inspector.resize(440, 500);
        inspector.show();
        auto* panel = qobject_cast<RunPanel*>(inspector.panel());
        QVERIFY(panel);
        QVERIFY(panel->showsSetup());

        const QString script = u"printf 'ready on http://0.0.0.0:3000.\\n'; sleep 1000"_s;
        QTest::keyClicks(panel->scriptField(), script);
        QTest::keyClick(panel->scriptField(), Qt::Key_Return);
        QCOMPARE(store.repo(r.id)->runScript, script);
        QVERIFY(!panel->showsSetup());
        QTRY_VERIFY_WITH_TIMEOUT(store.runProcess(w.id), EventWait::defaultTimeoutMs);
        // The log's text replaces the empty state as soon as there is some.
        QTRY_VERIFY_WITH_TIMEOUT(!panel->logEmptyState()->isVisibleTo(panel), EventWait::defaultTimeoutMs);
        QVERIFY(panel->logView()->isVisibleTo(panel));
        QCOMPARE(panel->runButton()->text(), u"Stop"_s);

        // The address turns the inspector to the running app.
        QTRY_COMPARE_WITH_TIMEOUT(inspector.tab(), InspectorTab::preview, EventWait::defaultTimeoutMs);
        QCOMPARE(inspector.previewFile(), std::nullopt);
        QCOMPARE(store.runURL(w.id), QUrl(u"http://localhost:3000"_s));

        // Back on Run: the address button, which opens the preview again.
        inspector.setTab(InspectorTab::run);
        panel = qobject_cast<RunPanel*>(inspector.panel());
        QVERIFY(panel);
        QVERIFY(panel->addressButton()->isVisible());
        QCOMPARE(panel->addressButton()->text(), u"http://localhost:3000"_s);
        QVERIFY(!panel->logEmptyState()->isVisible());
        QVERIFY(panel->logView()->toPlainText().contains(u"ready on http://0.0.0.0:3000.\n"_s));
        inspector.setPreviewFile(u"index.html"_s);
        panel->addressButton()->click();
        QCOMPARE(inspector.tab(), InspectorTab::preview);
        QCOMPARE(inspector.previewFile(), std::nullopt);

        inspector.setTab(InspectorTab::run);
        panel = qobject_cast<RunPanel*>(inspector.panel());
        panel->runButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(panel->runButton()->text(), u"Run"_s, EventWait::defaultTimeoutMs);
        QVERIFY(!store.runProcess(w.id));
        QTRY_VERIFY(panel->logView()->toPlainText().contains(u"\n[exited with code "_s));
        // The address of the ended run stays until the next start.
        QVERIFY(panel->addressButton()->isVisible());
    }

    // A server that shrugs off the interrupt and the terminate still ends on Stop, and the
    // panel offers Run again only once nothing of it is left.
    void stopEndsAScriptThatIgnoresTheTerminate()
    {
        write(u"trap '' INT TERM; echo ready; sleep 1000"_s);
        AppStore store;
        RunPanel panel(store, w.id, {});
        panel.show();
        panel.runButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(store.runLog(w.id).contains(u"\nready\n"_s), EventWait::defaultTimeoutMs);
        const pid_t group = pid_t(store.runProcess(w.id)->processId());
        QVERIFY(group > 0);

        QElapsedTimer timer;
        timer.start();
        QCOMPARE(panel.runButton()->text(), u"Stop"_s);
        panel.runButton()->click();
        // Past the terminate and before the kill, it still runs and says so. Timers of this
        // thread fire in the order they are due, however late: one set for the terminate's
        // delay right after the click fires after the terminate and, with half the kill's
        // delay added from there, before the kill.
        std::optional<bool> stopOffered, alive;
        QObject steps;
        QTimer::singleShot(ChildGroups::terminateDelayMs, &steps, [&] {
            QTimer::singleShot(ChildGroups::killDelayMs / 2, &steps, [&] {
                stopOffered = panel.runButton()->text() == u"Stop"_s;
                alive = ChildGroups::isAlive(group);
            });
        });
        QVERIFY(EventWait::until([&] { return alive.has_value(); }));
        QVERIFY(*stopOffered);
        QVERIFY(*alive);

        QVERIFY(EventWait::until([&] { return panel.runButton()->text() == u"Run"_s; }));
        QVERIFY(timer.elapsed() >= ChildGroups::terminateDelayMs + ChildGroups::killDelayMs - 500);
        QVERIFY(!ChildGroups::isAlive(group));
        QVERIFY(!store.runProcess(w.id));
        QTRY_VERIFY(panel.logView()->toPlainText().contains(u"\n[exited with code 9]"_s));
    }

    // What the script moved into a session of its own ends on Stop, while the script runs,
    // and at the quit, after the script has ended.
    void stopAndQuitEndWhatLeftTheGroup_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("quit");
        // The script says the pid once it is known, so that the line is read before any end.
        const QString escape = u"setsid sh -c 'echo $$ > escaped; exec sleep 1000' & "
                               "until [ -s escaped ]; do sleep 0.1; done; echo escaped $(cat escaped);"_s;
        QTest::newRow("stop") << escape + u" sleep 1000"_s << false;
        QTest::newRow("quit") << escape << true;
    }

    void stopAndQuitEndWhatLeftTheGroup()
    {
        QFETCH(QString, script);
        QFETCH(bool, quit);
        write(script);
        AppStore store;
        RunPanel panel(store, w.id, {});
        panel.show();
        panel.runButton()->click();
        const QRegularExpression escaped(u"escaped (\\d+)"_s);
        QTRY_VERIFY_WITH_TIMEOUT(escaped.match(store.runLog(w.id)).hasMatch(), EventWait::defaultTimeoutMs);
        const pid_t pid = pid_t(escaped.match(store.runLog(w.id)).captured(1).toInt());
        QVERIFY(runs(pid));
        QVERIFY(::getsid(pid) == pid);
        if (quit) {
            QTRY_VERIFY_WITH_TIMEOUT(!store.runProcess(w.id), EventWait::defaultTimeoutMs);
            // The quit's terminate comes from a process of its own: the application's
            // timers end with it.
            ChildGroups::terminateLater(0);
        } else {
            QCOMPARE(panel.runButton()->text(), u"Stop"_s);
            panel.runButton()->click();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!runs(pid), EventWait::defaultTimeoutMs);
    }

    void aFailedStartIsLogged()
    {
        // A folder that is gone: the shell cannot start in it.
        w.path = dir->filePath(u"gone"_s);
        write(u"echo hi"_s);
        AppStore store;
        RunPanel panel(store, w.id, {});
        panel.runButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(panel.logView()->toPlainText().startsWith(u"Couldn't start the run script: "_s),
                                 EventWait::defaultTimeoutMs);
        QCOMPARE(panel.runButton()->text(), u"Run"_s);
    }
};

QM_TEST(RunPanelTest)
#include "runpanel.moc"
