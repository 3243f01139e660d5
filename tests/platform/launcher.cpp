/*
 * Tests how addresses, files, folders and terminals become program launches. Most tests call a
 * RecordingLauncher and compare its launches list, which holds the program, its arguments and, for
 * a terminal, the working folder. The terminal searches run against a temporary folder of stub
 * programs given as PATH, so that installed emulators do not decide the result. One test puts a
 * fake file manager on the session bus, and the last uses SystemLauncher to see the working folder
 * from inside a started program.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "RecordingLauncher.h"
#include "platform/SystemLauncher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using Launch = RecordingLauncher::Launch;
using namespace Qt::StringLiterals;

namespace {

// The emulator search needs a file that exists and is executable, so a lone shebang line is
// enough. A failed QVERIFY here returns from this function alone: the test is marked as failed,
// but its caller runs on.
void makeProgram(const QString& folder, const QString& name)
{
    QFile file(folder + u'/' + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// With PATH as the one variable, a TERMINAL set in the developer's own session cannot steer the
// search.
Environment pathOnly(const QString& path)
{
    Environment env;
    env.insert(u"PATH"_s, path);
    return env;
}

} // namespace

// Stands in for the desktop's file manager and keeps the items it was asked to show by
// this process (other test processes share the bus).
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Both lists grow by one entry in the same call, so an index means the same request in each.
    QList<QStringList> shown;
    QStringList startupIds;
public slots:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        // The sender's unique bus name is compared with that of this process's shared session
        // connection. The fake itself is registered on a second connection, which has another
        // unique name. message() is valid only while a D-Bus call is being handled.
        if (message().service() != QDBusConnection::sessionBus().baseService())
            return;
        shown.append(uris);
        startupIds.append(startupId);
    }
};

class LauncherTest : public QObject {
    Q_OBJECT

private slots:
    void recordingLauncherIsSharedWhileItLives()
    {
        // The address is taken before the fake exists, so the last check can show that the same
        // object is back once the fake is destroyed.
        Launcher* system = &Launcher::shared();
        {
            RecordingLauncher fake;
            QCOMPARE(&Launcher::shared(), &fake);
        }
        QCOMPARE(&Launcher::shared(), system);
    }

    // Qt Test runs the slot of the same name without "_data" once for each row. The second column
    // is both the verdict and the expected argument: empty means refused, other text means one
    // launch with exactly that text.
    void onlyWebAndMailAddressesOpen_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("opened"); // empty when refused
        QTest::newRow("https") << "https://github.com/o/r/pull/7" << "https://github.com/o/r/pull/7";
        // QUrl lower-cases the scheme while parsing, so the launched address differs from the one
        // typed.
        QTest::newRow("http, upper-case scheme") << "HTTP://localhost:55000/" << "http://localhost:55000/";
        QTest::newRow("mailto") << "mailto:someone@example.com" << "mailto:someone@example.com";
        QTest::newRow("spaces encoded") << "https://example.com/a b" << "https://example.com/a%20b";
        QTest::newRow("javascript") << "javascript:alert(1)" << "";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("ftp") << "ftp://example.com/" << "";
        // Without a scheme this text would reach the program as an argument that starts with a
        // dash.
        QTest::newRow("relative") << "-n/etc" << "";
        QTest::newRow("empty") << "" << "";
    }

    void onlyWebAndMailAddressesOpen()
    {
        QFETCH(QString, url);
        QFETCH(QString, opened);
        RecordingLauncher fake;
        const bool accepted = fake.openUrl(QUrl(url));
        QCOMPARE(accepted, !opened.isEmpty());
        if (opened.isEmpty())
            QVERIFY(fake.launches.isEmpty());
        else
            QCOMPARE(fake.launches, (QList<Launch>{{u"xdg-open"_s, {opened}}}));
    }

    void foldersAreAbsoluteSoTheyCannotPassForOptions()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"-rf"_s));
        QFile file(dir.path() + u"/notes.md"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        // The path is read back instead of reusing dir.path(), because the two can differ when the
        // temporary folder is reached through a symbolic link.
        const QString here = QDir::currentPath();

        RecordingLauncher fake;
        QVERIFY(fake.showFolder(u"-rf"_s));
        // The trailing slash must be gone from the launched path: "-rf/" is expected as the
        // current folder plus "/-rf".
        QVERIFY(fake.openFolderInEditor(u"/usr/bin/code"_s, u"-rf/"_s));
        QVERIFY(fake.openFile(u"notes.md"_s));
        QVERIFY(!fake.showFolder(u"missing"_s));
        QVERIFY(!fake.showFolder(u"notes.md"_s)); // a file is not a folder
        QVERIFY(!fake.showFolder(u""_s));
        QVERIFY(!fake.openFile(u"missing.md"_s));
        // The folder exists in this call and the next, so the refusal comes from the editor: a
        // name with a leading dash or an empty one is not run.
        QVERIFY(!fake.openFolderInEditor(u"-evil"_s, u"-rf"_s));
        QVERIFY(!fake.openFolderInEditor(u""_s, u"-rf"_s));
        QDir::setCurrent(previous);

        QCOMPARE(fake.launches, (QList<Launch>{{u"xdg-open"_s, {here + u"/-rf"_s}},
                                               {u"/usr/bin/code"_s, {here + u"/-rf"_s}},
                                               {u"xdg-open"_s, {here + u"/notes.md"_s}}}));
    }

    void revealFileAsksTheFileManager()
    {
        using namespace Qt::StringLiterals;
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a session bus: run under dbus-run-session");
        // A connection of its own makes the fake look like another program, so the launcher's
        // request travels over the bus.
        QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"filemanager"_s);
        FakeFileManager manager;
        QVERIFY(service.registerObject(u"/org/freedesktop/FileManager1"_s, &manager, QDBusConnection::ExportAllSlots));
        // Another test process may own the name. QueueService then puts this connection in line
        // instead of failing, which is why the next step waits until it is the owner.
        service.interface()->registerService(u"org.freedesktop.FileManager1"_s, QDBusConnectionInterface::QueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        QTRY_VERIFY_WITH_TIMEOUT(
            service.interface()->serviceOwner(u"org.freedesktop.FileManager1"_s).value() == service.baseService(),
            EventWait::defaultTimeoutMs);

        QTemporaryDir dir;
        // The space and the "#" both need escaping in a file URI; a bare "#" would start a
        // fragment and cut the name short. The expected ending is "/my%20notes%231.md".
        const QString file = dir.filePath(u"my notes#1.md"_s);
        QFile(file).open(QIODevice::WriteOnly);
        RecordingLauncher fake;
        QVERIFY(fake.revealFile(file));
        QTRY_COMPARE_WITH_TIMEOUT(manager.shown.size(), 1, EventWait::defaultTimeoutMs);
        QCOMPARE(manager.shown.first(), QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
        QVERIFY(manager.shown.first().first().endsWith(u"/my%20notes%231.md"_s));
        QCOMPARE(manager.startupIds.first(), QString());
        // The file manager answered: no folder is opened besides.
        QTest::qWait(200);
        QVERIFY(fake.launches.isEmpty());

        // Giving the name back lets a queued process take it, and this fake no longer answers for
        // later tests.
        service.unregisterService(u"org.freedesktop.FileManager1"_s);
        QDBusConnection::disconnectFromBus(u"filemanager"_s);
    }

    void revealFileWithoutAFileManagerOpensItsFolder()
    {
        using namespace Qt::StringLiterals;
        QTemporaryDir dir;
        const QString file = dir.filePath(u"-n.txt"_s);
        QFile(file).open(QIODevice::WriteOnly);
        RecordingLauncher fake;
        // Neither refused call may leave a launch behind, since the comparison below expects
        // exactly one entry.
        QVERIFY(!fake.revealFile(dir.filePath(u"missing.txt"_s)));
        QVERIFY(!fake.revealFile(QString()));
        QVERIFY(fake.revealFile(file));
        // The launch may come after revealFile has returned, so it is waited for. The argument is
        // the folder, which keeps the file's option-like name "-n.txt" off the command line.
        QTRY_COMPARE_WITH_TIMEOUT(fake.launches, (QList<Launch>{{u"xdg-open"_s, {QDir(dir.path()).absolutePath()}}}),
                                  EventWait::defaultTimeoutMs);
    }

    // Programs are added from the weakest choice to stronger ones, and each new one must win over
    // those already in the folder. The steps therefore depend on each other and cannot be
    // reordered.
    void terminalEmulatorsInTheirOrder()
    {
        QTemporaryDir bin;
        const QString b = bin.path();
        QFile script(b + u"/Sign-in.command"_s);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.close();
        const QString s = script.fileName();
        Environment env = pathOnly(b);

        // The folder is still empty, so the search finds nothing and gives no command.
        QCOMPARE(Launcher::terminalCommand(s, u"Sign in"_s, env), std::nullopt);
        makeProgram(b, u"xterm"_s);
        QCOMPARE(Launcher::terminalCommand(s, u"Sign in"_s, env), (QStringList{b + u"/xterm"_s, u"-T"_s, u"Sign in"_s, u"-e"_s, s}));
        makeProgram(b, u"xfce4-terminal"_s);
        QCOMPARE(Launcher::terminalCommand(s, u"Sign in"_s, env),
                 (QStringList{b + u"/xfce4-terminal"_s, u"-T"_s, u"Sign in"_s, u"-x"_s, s}));
        makeProgram(b, u"konsole"_s);
        // No title is passed from here on for konsole, gnome-terminal or a program named by
        // TERMINAL. The last of these gets a plain "-e" before the script.
        QCOMPARE(Launcher::terminalCommand(s, u"Sign in"_s, env), (QStringList{b + u"/konsole"_s, u"-e"_s, s}));
        makeProgram(b, u"gnome-terminal"_s);
        QCOMPARE(Launcher::terminalCommand(s, u"Sign in"_s, env), (QStringList{b + u"/gnome-terminal"_s, u"--"_s, s}));
        makeProgram(b, u"myterm"_s);
        env.insert(u"TERMINAL"_s, u"myterm"_s);
        QCOMPARE(Launcher::terminalCommand(s, u"Sign in"_s, env), (QStringList{b + u"/myterm"_s, u"-e"_s, s}));
        // A TERMINAL that cannot be found is passed over and the search goes on to gnome-terminal.
        // The installed myterm is not picked, because nothing names it any more.
        env.insert(u"TERMINAL"_s, u"not-installed"_s);
        QCOMPARE(Launcher::terminalCommand(s, u"Sign in"_s, env), (QStringList{b + u"/gnome-terminal"_s, u"--"_s, s}));
        // TERMINAL still names a missing program here, so this step shows a win over
        // gnome-terminal. The win over a usable TERMINAL is checked by the first row of
        // terminalOpensInAFolder_data.
        makeProgram(b, u"x-terminal-emulator"_s);
        QCOMPARE(Launcher::terminalCommand(s, u"Sign in"_s, env),
                 (QStringList{b + u"/x-terminal-emulator"_s, u"-T"_s, u"Sign in"_s, u"-e"_s, s}));
        // A title that could be read as an option is left out.
        QCOMPARE(Launcher::terminalCommand(s, u"-e"_s, env), (QStringList{b + u"/x-terminal-emulator"_s, u"-e"_s, s}));

        RecordingLauncher fake;
        fake.setEnvironment(env);
        QVERIFY(fake.runScriptInTerminal(s, u"Sign in"_s));
        // This call has an emulator but no script, and the one after the next line has a script
        // but no emulator. Both must be refused without a launch, so the list ends with one entry.
        QVERIFY(!fake.runScriptInTerminal(b + u"/missing.command"_s, u"Sign in"_s));
        fake.setEnvironment(pathOnly(u"/nonexistent"_s));
        QVERIFY(!fake.runScriptInTerminal(s, u"Sign in"_s));
        QCOMPARE(fake.launches, (QList<Launch>{{b + u"/x-terminal-emulator"_s, {u"-T"_s, u"Sign in"_s, u"-e"_s, s}}}));
    }

    // The terminal opens with no command, its shell starting in the folder, whichever
    // emulator the search finds; a missing folder or emulator opens nothing.
    void terminalOpensInAFolder_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("terminalVariable");
        QTest::addColumn<QString>("expected");
        // The order runs from weakest to strongest, so mid(0, n) cuts off the strongest choices.
        // For example, mid(0, 4) keeps xterm to gnome-terminal, and gnome-terminal must win;
        // mid(0, 5) adds myterm, which wins only because TERMINAL names it.
        const QStringList all{u"xterm"_s, u"xfce4-terminal"_s, u"konsole"_s, u"gnome-terminal"_s, u"myterm"_s,
                              u"x-terminal-emulator"_s};
        QTest::newRow("x-terminal-emulator") << all << u"myterm"_s << u"x-terminal-emulator"_s;
        QTest::newRow("$TERMINAL") << all.mid(0, 5) << u"myterm"_s << u"myterm"_s;
        QTest::newRow("$TERMINAL not installed") << all.mid(0, 4) << u"myterm"_s << u"gnome-terminal"_s;
        QTest::newRow("gnome-terminal") << all.mid(0, 4) << QString() << u"gnome-terminal"_s;
        QTest::newRow("konsole") << all.mid(0, 3) << QString() << u"konsole"_s;
        QTest::newRow("xfce4-terminal") << all.mid(0, 2) << QString() << u"xfce4-terminal"_s;
        QTest::newRow("xterm") << all.mid(0, 1) << QString() << u"xterm"_s;
    }
    void terminalOpensInAFolder()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, terminalVariable);
        QFETCH(QString, expected);
        QTemporaryDir bin;
        const QString b = bin.path();
        for (const QString& program : installed)
            makeProgram(b, program);
        Environment env = pathOnly(b);
        if (!terminalVariable.isEmpty())
            env.insert(u"TERMINAL"_s, terminalVariable);
        QTemporaryDir work;
        const QString folder = work.filePath(u"-e"_s); // a folder that reads like an option
        QVERIFY(QDir().mkpath(folder));

        RecordingLauncher fake;
        fake.setEnvironment(env);
        // The extra "/./" must be cleaned away, as the recorded working folder is compared with
        // the plain path.
        QVERIFY(fake.openTerminalAt(folder + u"/./"_s));
        QVERIFY(!fake.openTerminalAt(work.filePath(u"missing"_s)));
        QVERIFY(!fake.openTerminalAt(QString()));
        fake.setEnvironment(pathOnly(u"/nonexistent"_s));
        QVERIFY(!fake.openTerminalAt(folder));
        // The argument list is empty and the folder is handed over as the working folder, so a
        // folder named "-e" never reaches the emulator as an option.
        QCOMPARE(fake.launches, (QList<Launch>{{b + u'/' + expected, {}, folder}}));
    }

    // The window's program really starts in the folder.
    void terminalStartsInTheFolder()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath(u"pwd.txt"_s);
        QFile emulator(dir.filePath(u"xterm"_s));
        QVERIFY(emulator.open(QIODevice::WriteOnly));
        // The stub writes down its own working folder, which is the one thing this test needs to
        // learn from the started program.
        emulator.write("#!/bin/sh\npwd > '" + out.toUtf8() + "'\n");
        emulator.close();
        QVERIFY(emulator.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString folder = dir.filePath(u"work tree"_s);
        QVERIFY(QDir().mkpath(folder));

        SystemLauncher system;
        Environment env = pathOnly(dir.path() + u":/usr/bin:/bin"_s);
        system.setEnvironment(env);
        QVERIFY(system.openTerminalAt(folder));
        // The shell creates the output file before pwd writes to it, so waiting for existence
        // alone could read an empty file.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out) && QFileInfo(out).size() > 0, EventWait::defaultTimeoutMs);
        QFile written(out);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // pwd ends its line with a newline, which trimmed() removes. The space in "work tree"
        // shows that the path arrives whole.
        QCOMPARE(QString::fromUtf8(written.readAll()).trimmed(), folder);
    }
};

QM_TEST(LauncherTest)
#include "launcher.moc"
