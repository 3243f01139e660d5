/*
 * Feeds the terminal escape sequences that are malformed, overlong or oddly placed and checks that
 * it still shows the text that follows. The data test drives a TerminalScreen directly, with every
 * sequence split at every possible point, since a parser must carry its state from one write to
 * the next. The other test takes the whole way instead: a commit message holding such a sequence
 * is printed by a real git process inside a TerminalView.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "ScreenText.h"

#include "features/terminal/TerminalScreen.h"
#include "features/terminal/TerminalView.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Seventeen parameters, one more than the terminal library has room for.
QByteArray seventeen(const char* first, const char* separator)
{
    // The first parameter is the caller's and sixteen more follow, each after a separator. An
    // empty first one lets the caller's own text supply the start: "3;5" becomes 3;5;1;1 and so
    // on.
    QByteArray parameters = first;
    for (int i = 1; i < 17; ++i)
        parameters += QByteArray(separator) + "1";
    return parameters;
}

// Each write goes in from a buffer of exactly its size, without the terminator a QByteArray
// has, so that a read past it is one past the allocation.
void writeExactly(TerminalScreen& screen, QByteArrayView bytes)
{
    // At least one byte is allocated, because a cut at either end of the output leaves one of the
    // two parts empty.
    const auto buffer = std::make_unique<char[]>(size_t(qMax<qsizetype>(1, bytes.size())));
    std::memcpy(buffer.get(), bytes.data(), size_t(bytes.size()));
    screen.write(buffer.get(), size_t(bytes.size()));
}

// Cells to the right of the text read as spaces, so they are removed before comparing.
QString trimmedRow(const TerminalScreen& screen, int row)
{
    QString text = screen.rowText(row);
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

} // namespace

class TerminalHostileTest : public QObject {
    Q_OBJECT

private slots:
    // Output that corrupts the terminal library's memory, makes it read past its input or
    // loop for ever, each cut into two writes at every byte. After it, the terminal still
    // takes text, and what the sequence may do it still does.
    void outputCannotBreakTheTerminal_data()
    {
        // row is where the marker "|ok" must end up, and expected is that whole row. answer is
        // something the terminal must send back.
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QByteArray>("answer");
        const QByteArray none;
        QTest::newRow("SGR with 17 parameters") << "\x1b[" + seventeen("1", ";") + "m" << 0 << u"|ok"_s << none;
        QTest::newRow("with colons") << "\x1b[" + seventeen("1", ":") + "m" << 0 << u"|ok"_s << none;
        QTest::newRow("with a private marker") << "\x1b[?" + seventeen("1", ";") + "h" << 0 << u"|ok"_s << none;
        // Row 3, column 5 counted from one is row 2 here, with four spaces before the marker. The
        // surplus parameters must not disturb the first two.
        QTest::newRow("cursor position keeps its first two")
            << "\x1b[3;5" + seventeen("", ";") + "H" << 2 << u"    |ok"_s << none;
        // The line feed acts at once although the sequence is unfinished, so the marker lands on
        // row 1.
        QTest::newRow("a line feed inside the sequence")
            << "\x1b[1;1;1;1;1;1;1;1\n" + seventeen("1", ";") + "m" << 1 << u"|ok"_s << none;
        QTest::newRow("a high byte between ESC and [")
            << "\x1b\xff[" + seventeen("1", ";") + "m" << 0 << u"|ok"_s << none;
        QTest::newRow("OSC ended by ST") << QByteArray("\x1b]0;a title\x1b\\") << 0 << u"|ok"_s << none;
        QTest::newRow("OSC with a control before its ST")
            << QByteArray("\x1b]0;a title\x1b\n\\") << 1 << u"|ok"_s << none;
        // The explicit length is needed because the NUL would otherwise end the string early.
        QTest::newRow("OSC with NUL before its ST")
            << QByteArray::fromRawData("\x1b]0;a title\x1b\x00\\", 14) << 0 << u"|ok"_s << none;
        QTest::newRow("status request") << QByteArray("\x1bP$qm\x1b\\") << 0 << u"|ok"_s << QByteArray("\x1bP1$r");
        QTest::newRow("status request of an unknown setting")
            << QByteArray("\x1bP$qx\x1b\\") << 0 << u"|ok"_s << none;
        QTest::newRow("repeat before any character") << QByteArray("\x1b[b") << 0 << u"|ok"_s << none;
        QTest::newRow("repeat after a character") << QByteArray("x\x1b[3b") << 0 << u"xxxx|ok"_s << none;
        QTest::newRow("repeat of a wide character to the line's end")
            << QByteArray("a\xe4\xb8\xad\x1b[100b") << 0 << u"a\u4e2d|ok"_s << none;
        // The mark has no character to sit on and leaves nothing to repeat; only the column
        // skipped by the cursor move remains.
        QTest::newRow("repeat after a lone combining mark")
            << QByteArray("\x1b[C\xcc\x81\x1b[5b") << 0 << u" |ok"_s << none;
        // U+0080 and U+009B show as replacement characters. U+009B must not open a control
        // sequence, although it is the one-byte form of ESC [.
        QTest::newRow("C1 controls written as UTF-8")
            << QByteArray("\xc2\x80\xc2\x9b\x1b[K") << 0 << u"\ufffd\ufffd|ok"_s << none;
        // The repeat applies to the replacement character: one written and two repeated make
        // three.
        QTest::newRow("repeat after a C1 control")
            << QByteArray("x\xc2\x85\x1b[2b") << 0 << u"x\ufffd\ufffd\ufffd|ok"_s << none;
    }

    void outputCannotBreakTheTerminal()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, row);
        QFETCH(QString, expected);
        QFETCH(QByteArray, answer);
        // Both ends are included, so the output is also written whole, once before and once after
        // an empty write. Each cut gets a fresh screen, as state left by the previous one would
        // hide a failure.
        for (qsizetype cut = 0; cut <= output.size(); ++cut) {
            TerminalScreen screen(24, 80);
            QByteArray answered;
            screen.setOutput([&](const char* bytes, size_t length) { answered.append(bytes, qsizetype(length)); });
            writeExactly(screen, QByteArrayView(output).first(cut));
            writeExactly(screen, QByteArrayView(output).sliced(cut));
            writeExactly(screen, "|ok");
            QVERIFY2(trimmedRow(screen, row) == expected,
                     qPrintable(u"cut at %1: \"%2\""_s.arg(cut).arg(trimmedRow(screen, row))));
            // An empty answer is contained in anything, so those rows check only the screen.
            QVERIFY2(answered.contains(answer),
                     qPrintable(u"cut at %1: %2"_s.arg(cut).arg(QString::fromLatin1(answered.toHex(' ')))));
        }
    }

    // A commit message is program output like any other: `git log` shows it as it is.
    void gitLogOfAHostileCommitMessage()
    {
        const QString git = QStandardPaths::findExecutable(u"git"_s);
        if (git.isEmpty())
            QSKIP("no git on this machine");
        QTemporaryDir repository;
        // True only if git finished in time with exit code 0.
        const auto run = [&](const QStringList& arguments) {
            QProcess process;
            process.setWorkingDirectory(repository.path());
            process.start(git, arguments);
            return process.waitForFinished(EventWait::defaultTimeoutMs) && process.exitCode() == 0;
        };
        QVERIFY(run({u"init"_s, u"-q"_s}));
        const QString message = u"before \x1b[%1mafter"_s.arg(QString::fromLatin1(seventeen("1", ";")));
        // Verbatim cleanup keeps git from altering the message, and --allow-empty makes a commit
        // without any files.
        QVERIFY(run({u"-c"_s, u"user.name=Someone"_s, u"-c"_s, u"user.email=someone@example.com"_s, u"commit"_s,
                     u"-q"_s, u"--allow-empty"_s, u"--cleanup=verbatim"_s, u"-m"_s, message}));

        TerminalView view;
        view.resize(800, 300);
        TerminalProcess::Launch launch;
        // Without a pager git's output goes straight to the terminal. The environment is given in
        // full: HOME points into the repository and system configuration is off, so the machine's
        // own git settings do not change the output.
        launch.program = git;
        launch.argument0 = u"git"_s;
        launch.arguments = {u"--no-pager"_s, u"log"_s, u"-1"_s};
        launch.environment = {u"PATH=/usr/bin:/bin"_s, u"TERM=xterm-256color"_s, u"HOME="_s + repository.path(),
                              u"GIT_CONFIG_NOSYSTEM=1"_s};
        launch.workingDirectory = repository.path();
        view.startProcess(launch);
        // The two words stand side by side only if the whole sequence between them was taken as a
        // control sequence and none of it printed.
        QTRY_VERIFY_WITH_TIMEOUT(shows(view.screen(), u"before after"_s), EventWait::defaultTimeoutMs);
        view.terminate();
    }
};

QM_TEST(TerminalHostileTest)
#include "hostile.moc"
