/*
 * Starts real shell scripts through an AppStore and checks the log, the local address and the
 * process it keeps for a workspace. A start writes a header with the command, the output follows
 * without colour codes, and the exit line comes last. A test that needs another script or folder
 * than init provides either writes the state again before it builds its store or passes the
 * command to startRun. It then waits in the event loop for output or for the end.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "RepoFixture.h"

#include "core/shell/StreamingProcess.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace RepoFixture;

namespace {
const QString exited0 = u"\n[exited with code 0]\n"_s;
}

// Run scripts in a real worktree-like folder; the store needs only the records.
class RunsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    Repo r;
    Workspace w;

    // Both conditions are needed: the log can hold the exit line of a replaced script while its
    // successor runs, and having no process is also true of a script that never started. Any exit
    // code counts.
    bool finished(const AppStore& store, int ms = EventWait::defaultTimeoutMs) const
    {
        return QTest::qWaitFor([&] { return !store.runProcess(w.id) && store.runLog(w.id).contains(u"[exited with code "_s); }, ms);
    }

    void setRunScript(const QString& script)
    {
        r.runScript = script;
        StoreFixture::writeState({r}, {w});
    }

private slots:
    void init()
    {
        StoreFixture::reset();
        dir = std::make_unique<QTemporaryDir>();
        r = StoreFixture::repo(u"r"_s);
        w = StoreFixture::workspace(r, u"w"_s, 1);
        w.path = dir->path();
        w.port = 55010;
        StoreFixture::writeState({r}, {w});
    }

    // Whitespace counts as no script. An unknown workspace is refused even with a command at hand,
    // and neither call writes a log or sends the signal.
    void blankScriptStartsNothing()
    {
        setRunScript(u"  \n\t "_s);
        AppStore store;
        QSignalSpy logs(&store, &AppStore::runLogsChanged);
        store.startRun(w.id);
        store.startRun(QUuid::createUuid(), u"echo x"_s);
        QVERIFY(!store.runProcess(w.id));
        QCOMPARE(logs.size(), 0);
        QVERIFY(store.runLogs().isEmpty());
    }

    void outputIsCleanedAndLogged()
    {
        // Colours, error output, a trailing comment that must not swallow the redirection,
        // and the workspace's environment.
        setRunScript(u"  printf '\\033[1;31mred\\033[0m\\n'\necho \"$QUILLMERE_PORT $FORCE_COLOR $NO_COLOR\" >&2 # done  \n"_s);
        AppStore store;
        store.startRun(w.id);
        // The logged command loses its outer blanks but keeps its inner line break, and it is in
        // the log as soon as startRun returns.
        const QString header = u"$ printf '\\033[1;31mred\\033[0m\\n'\necho \"$QUILLMERE_PORT $FORCE_COLOR $NO_COLOR\" >&2 # done\n"_s;
        QCOMPARE(store.runLog(w.id), header);
        QVERIFY(finished(store));
        // The second line went to standard error and still lands in the log; 55010 is the port set
        // in init.
        QCOMPARE(store.runLog(w.id), header + u"red\n55010 0 1\n"_s + exited0);
    }

    void firstLocalAddressIsRecorded_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("url");
        QTest::newRow("all-zero host, full stop") << u"Listening on http://0.0.0.0:3000.\nalso http://localhost:4000/"_s
                                                  << u"http://localhost:3000"_s;
        QTest::newRow("loopback in parentheses") << u"ready (http://127.0.0.1:8080/app),"_s
                                                 << u"http://127.0.0.1:8080/app"_s;
        QTest::newRow("IPv6 loopback, quoted") << u"at 'http://[::1]:5173/'"_s << u"http://[::1]:5173/"_s;
        QTest::newRow("other hosts") << u"see https://example.com:3000/ and http://192.168.1.2:80"_s << QString();
    }

    void firstLocalAddressIsRecorded()
    {
        QFETCH(QString, lines);
        QFETCH(QString, url);
        AppStore store;
        // Each line becomes an echo in double quotes, which keeps the apostrophes of the IPv6 row.
        // The final exit 1 shows that a failing script keeps its address too.
        QString command;
        for (const QString& line : lines.split(u'\n'))
            command += u"echo \""_s + line + u"\"\n"_s;
        store.startRun(w.id, command + u"exit 1"_s);
        QVERIFY(finished(store));
        QVERIFY(store.runLog(w.id).endsWith(u"\n[exited with code 1]\n"_s));
        QCOMPARE(store.runURL(w.id), url.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl(url)));

        // A new start forgets the address.
        store.startRun(w.id, u"true"_s);
        QCOMPARE(store.runURL(w.id), std::nullopt);
        QVERIFY(finished(store));
    }

    void longLogsKeepTheirEnd_data()
    {
        QTest::addColumn<int>("extraLines");
        QTest::addColumn<bool>("cut");
        QTest::newRow("at the limit") << 0 << false;
        QTest::newRow("one line past") << 1 << true;
    }

    void longLogsKeepTheirEnd()
    {
        // Lines of 1000 characters (with the line break); the header fills the rest, so
        // that the last line before the cut brings the log to exactly 200,000 characters.
        QFETCH(int, extraLines);
        QFETCH(bool, cut);
        const int lines = 199;
        const QString prefix = u"awk 'BEGIN{for(i=0;i<COUNT;i++)printf \"%0999d\\n\", 0}'"_s;
        QString command = prefix;
        command.replace(u"COUNT"_s, QString::number(lines + extraLines));
        // The header is "$ ", the command and a line break: 2 + 51 + 1 = 54, as the count has
        // three digits in both rows. That leaves a pad of 946, written as " #" and 944 letters, a
        // shell comment without effect on the output. 54 + 946 + 199,000 gives 200,000.
        const int headerLength = 2 + int(command.size()) + 1;
        const int pad = 200000 - lines * 1000 - headerLength;
        QVERIFY(pad > 0);
        command += u" #"_s + QString(pad - 2, u'p');
        AppStore store;
        store.startRun(w.id, command);
        QVERIFY(finished(store));
        const QString log = store.runLog(w.id);
        QVERIFY(log.endsWith(exited0));
        const QString body = log.chopped(exited0.size());
        if (cut) {
            // The extra line makes 201,000 characters, and the log falls back to its last 150,000.
            // Cutting well below the limit leaves room for many more lines before the next cut.
            // The exit line comes on top.
            QCOMPARE(body.size(), 150000);
            QVERIFY(!body.startsWith(u"$ "_s));
            QVERIFY(body.endsWith(QString(999, u'0') + u'\n'));
        } else {
            QCOMPARE(body.size(), 200000);
            QVERIFY(body.startsWith(u"$ awk"_s));
        }
    }

    // Lines long enough to be cleaned on another thread keep their place among the short
    // ones, the lines past the log's limit leave only the end it keeps (counted as a cut
    // the view can mirror), an address inside one is found, and the exit comes last. A
    // line past 1 MiB arrives cut into pieces, each a line of the log.
    void longLinesKeepTheirOrder_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("long") << 100000;
        QTest::newRow("past the log's limit") << 300000;
        QTest::newRow("past the cut") << 2500000;
    }

    void longLinesKeepTheirOrder()
    {
        QFETCH(int, length);
        const QString address = u" http://localhost:4321/"_s;
        // The address has 23 characters with its space, so a length of 100,000 asks for 99,977
        // zeros. These end without a line break, which joins the address to them as one line.
        const QString digits = QString::number(length - address.size());
        const QString command = u"echo before; head -c "_s + digits + u" /dev/zero | tr '\\0' 0; echo '"_s + address
            + u"'; echo middle; head -c "_s + digits + u" /dev/zero | tr '\\0' 1; echo; echo after"_s;
        QString log;
        AppStore::RunLogCuts cuts;
        std::optional<QUrl> url;
        {
            AppStore store;
            store.startRun(w.id, command);
            QVERIFY(finished(store));
            log = store.runLog(w.id);
            cuts = store.runLogCuts(w.id);
            url = store.runURL(w.id);
        }

        // What the log holds with each line, and each piece of a line past 1 MiB, appended
        // one at a time.
        AppStore expected;
        const QUuid id = QUuid::createUuid();
        const QString first = QString(digits.toInt(), u'0') + address;
        const QString second(digits.toInt(), u'1');
        // For a line of 2,500,000 characters this gives two pieces of 1,048,576 and one of
        // 402,848.
        constexpr qsizetype cut = qsizetype(1) << 20;
        expected.appendRunLog(id, u"$ "_s + command + u"\nbefore\n"_s);
        for (const QString& line : {first, u"middle"_s, second, u"after"_s}) {
            for (qsizetype from = 0; from < line.size(); from += cut)
                expected.appendRunLog(id, line.mid(from, cut) + u'\n');
        }
        QCOMPARE(log, expected.runLog(id) + exited0);
        // The expected store never gets the exit line, so equal counts also mean that this line
        // caused no cut.
        QCOMPARE(cuts.count, expected.runLogCuts(id).count);
        QCOMPARE(cuts.dropped, expected.runLogCuts(id).dropped);
        QCOMPARE(url, std::optional<QUrl>(QUrl(u"http://localhost:4321/"_s)));
    }

    void runWithoutCommandLeavesARunningScriptAlone()
    {
        setRunScript(u"echo first; sleep 1000"_s);
        AppStore store;
        store.startRun(w.id);
        QVERIFY(QTest::qWaitFor([&] { return store.runLog(w.id).contains(u"first\n"_s); },
                                EventWait::defaultTimeoutMs));
        const auto process = store.runProcess(w.id);
        QVERIFY(process);
        // This second start must change nothing: the process stays the same, and the log shows one
        // header and one "first".
        store.startRun(w.id);
        QCOMPARE(store.runProcess(w.id), process);
        QCOMPARE(store.runLog(w.id), u"$ echo first; sleep 1000\nfirst\n"_s);
        process->stop();
        QVERIFY(finished(store));
    }

    void commandReplacesARunningScript()
    {
        setRunScript(u"echo old; sleep 1000"_s);
        AppStore store;
        store.startRun(w.id);
        QVERIFY(QTest::qWaitFor([&] { return store.runLog(w.id).contains(u"old\n"_s); }, EventWait::defaultTimeoutMs));
        const auto old = store.runProcess(w.id);

        store.startRun(w.id, u"echo new; sleep 1000"_s);
        // The new script sleeps for 1000 seconds, so this exit line can only be the old one's.
        QVERIFY(QTest::qWaitFor([&] { return store.runLog(w.id).contains(u"[exited with code"_s); },
                                EventWait::defaultTimeoutMs));
        QVERIFY(!old->isRunning());
        // The old script's exit is logged, but the new one stays the workspace's script.
        const auto current = store.runProcess(w.id);
        QVERIFY(current && current != old);
        QVERIFY(current->isRunning());
        QVERIFY(store.runLog(w.id).startsWith(u"$ echo new; sleep 1000\n"_s));
        current->stop();
        QVERIFY(QTest::qWaitFor([&] { return !store.runProcess(w.id); }, EventWait::defaultTimeoutMs));
    }

    void aScriptThatCannotStartSaysSo()
    {
        // A working directory that does not exist makes the start itself fail. The message then
        // opens the log in place of the header, and no process is kept.
        w.path = dir->path() + u"/missing"_s;
        StoreFixture::writeState({r}, {w});
        AppStore store;
        store.startRun(w.id, u"echo x"_s);
        QVERIFY(QTest::qWaitFor([&] { return store.runLog(w.id).startsWith(u"Couldn't start the run script: "_s); },
                                EventWait::defaultTimeoutMs));
        QVERIFY(!store.runProcess(w.id));
    }
};

QM_TEST(RunsTest)
#include "runs.moc"
