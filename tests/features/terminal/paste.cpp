#include "TestRegistry.h"

#include "EventWait.h"
#include "ScreenText.h"

#include "Sent.h"

#include "features/terminal/TerminalView.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// An interactive bash with nothing of the machine's or the user's settings, on the view's
// pty, in its own folder; its line editor turns bracketed paste on by itself.
struct Bash {
    Bash()
    {
        QFile inputrc(folder.filePath(u".inputrc"_s));
        if (inputrc.open(QIODevice::WriteOnly))
            inputrc.close();
        view.resize(800, 300);
        TerminalProcess::Launch launch;
        launch.program = QStandardPaths::findExecutable(u"bash"_s);
        launch.argument0 = u"bash"_s;
        launch.arguments = {u"--norc"_s, u"--noprofile"_s, u"-i"_s};
        launch.environment = {u"PATH=/usr/bin:/bin"_s, u"TERM=xterm-256color"_s, u"HOME="_s + folder.path(),
                              u"INPUTRC="_s + inputrc.fileName(), u"HISTFILE=/dev/null"_s, u"PS1=ready$ "_s};
        launch.workingDirectory = folder.path();
        view.startProcess(launch);
    }
    ~Bash() { view.terminate(); }

    bool exists(const QString& name) const { return QFile::exists(folder.filePath(name)); }
    // Whatever is on the line is thrown away (to its start, then cut to its end); then a
    // command that leaves a file, so that once it is there, everything before it was read.
    void settle(const QString& marker)
    {
        view.screen().sendRaw("\x01\x0b");
        view.screen().sendRaw(u"touch %1\r"_s.arg(marker).toUtf8());
    }

    QTemporaryDir folder;
    TerminalView view;
};

void pasteFromClipboard(TerminalView& view, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
}

} // namespace

class TerminalPasteTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(u"bash"_s).isEmpty())
            QSKIP("no bash on this machine");
    }

    // Text that tries to end the paste early so that its tail arrives as typed keys, with a
    // line break to press Return: none of it may run.
    void nothingPastedRunsAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("end marker") << u"echo hi \x1b[201~; touch ran\n"_s;
        QTest::newRow("marker rebuilt by removing one inside it") << u"echo hi \x1b[20\x1b[201~1~; touch ran\n"_s;
        QTest::newRow("marker rebuilt around one") << u"echo hi \x1b\x1b[201~[201~; touch ran\n"_s;
        QTest::newRow("marker nested twice") << u"echo \x1b[2\x1b[20\x1b[201~1~1~; touch ran\n"_s;
        QTest::newRow("eight-bit CSI") << u"echo hi \u009b201~; touch ran\n"_s;
        QTest::newRow("escape and CR") << u"echo hi \x1b\r; touch ran\r\n"_s;
        // With ISIG on, each of these signals the shell and flushes the queued start marker.
        QTest::newRow("interrupt") << u"echo hi \x03; touch ran\n"_s;
        QTest::newRow("quit") << u"echo hi \x1c; touch ran\n"_s;
        QTest::newRow("suspend") << u"echo hi \x1a; touch ran\n"_s;
    }

    void nothingPastedRunsAsTyped()
    {
        QFETCH(QString, text);
        Bash bash;
        QTRY_VERIFY_WITH_TIMEOUT(shows(bash.view.screen(), u"ready$"_s), EventWait::defaultTimeoutMs);
        Sent sent(bash.view);
        pasteFromClipboard(bash.view, text);
        // One bracketed block, with nothing in it that a terminal reads as a control sequence.
        QVERIFY2(sent.bytes.startsWith("\x1b[200~") && sent.bytes.endsWith("\x1b[201~"), sent.bytes.toHex(' '));
        const QByteArray inside = sent.bytes.mid(6, sent.bytes.size() - 12);
        QVERIFY2(!inside.contains('\x1b') && !QString::fromUtf8(inside).contains(QChar(0x9B)), inside.toHex(' '));
        QVERIFY(!inside.contains('\n'));
        QVERIFY2(std::none_of(inside.begin(), inside.end(), [](char c) { return uchar(c) < 0x20 && c != '\t' && c != '\r'; }),
                 inside.toHex(' '));
        QTRY_VERIFY_WITH_TIMEOUT(shows(bash.view.screen(), u"touch ran"_s), EventWait::defaultTimeoutMs);
        bash.settle(u"settled"_s);
        QTRY_VERIFY_WITH_TIMEOUT(bash.exists(u"settled"_s), EventWait::defaultTimeoutMs);
        QVERIFY(!bash.exists(u"ran"_s));
    }

    // Lines pasted together wait on the command line as one block; Return runs them all.
    void aMultiLinePasteWaitsForReturn()
    {
        Bash bash;
        QTRY_VERIFY_WITH_TIMEOUT(shows(bash.view.screen(), u"ready$"_s), EventWait::defaultTimeoutMs);
        Sent sent(bash.view);
        pasteFromClipboard(bash.view, u"touch one\r\ntouch two\tthree"_s);
        QCOMPARE(sent.bytes, QByteArray("\x1b[200~touch one\rtouch two\tthree\x1b[201~"));
        QTRY_VERIFY_WITH_TIMEOUT(shows(bash.view.screen(), u"touch two"_s), EventWait::defaultTimeoutMs);
        QTest::qWait(200);
        QVERIFY(!bash.exists(u"one"_s));
        QTest::keyClick(&bash.view, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(bash.exists(u"three"_s), EventWait::defaultTimeoutMs);
        QVERIFY(bash.exists(u"one"_s));
        QVERIFY(bash.exists(u"two"_s));
    }
};

QM_TEST(TerminalPasteTest)
#include "paste.moc"
