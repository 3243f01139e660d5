/*
 * Renders the inspector's Terminal tab with two prepared sessions, in dark and then in light
 * appearance, and grabs pictures of it. The sessions are written straight into the view's screen,
 * bypassing the shell, so their content is the same on each run. A real but scripted shell still
 * starts behind the tab, and its output has to be over before the first session is written. Three
 * pictures are taken for each appearance: the shell session with focus, the same with a selected
 * word and no focus, and the agent session.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "ScreenText.h"

#include "StoreFixture.h"

#include "core/shell/LoginEnvironment.h"
#include "core/terminal/TerminalPool.h"
#include "features/inspector/InspectorView.h"
#include "features/terminal/TerminalHost.h"
#include "features/terminal/TerminalPanel.h"
#include "features/terminal/TerminalView.h"
#include "shared/theme/AppearanceMode.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace StoreFixture;

namespace {

// A session as a shell and its programs would print it: prompts, listings in colour, the
// text attributes, the 256-colour cube, true colour and characters of two columns.
QByteArray session()
{
    // Clears the screen and moves the cursor to the top left, so the rows below are counted from 0
    // whatever was shown before.
    QByteArray text = "\x1b[2J\x1b[H";
    const QByteArray prompt = "\x1b[1;32mal@desk\x1b[0m:\x1b[1;34m~/projects/widgets\x1b[0m$ ";
    text += prompt + "ls --color\r\n";
    text += "\x1b[1;34msrc\x1b[0m  \x1b[1;34mtests\x1b[0m  \x1b[1;32mbuild.sh\x1b[0m  README.md  "
            "\x1b[1;31mdist.tar.gz\x1b[0m  \x1b[1;36mlatest\x1b[0m\r\n";
    text += prompt + "git status --short\r\n";
    // The second of these lines lands on row 4, where terminalTab double-clicks to select a file
    // name. Adding or removing a line above it, or one that wraps, moves that target.
    text += " \x1b[31mM\x1b[0m src/main.cpp\r\n\x1b[32mA\x1b[0m  src/widget.cpp\r\n\x1b[31m??\x1b[0m notes.txt\r\n";
    text += prompt + "printf styles\r\n";
    text += "\x1b[1mbold\x1b[0m \x1b[3mitalic\x1b[0m \x1b[4munderline\x1b[0m \x1b[9mstrike\x1b[0m "
            "\x1b[7mreverse\x1b[0m \x1b[2mdim\x1b[0m\r\n";
    // The sixteen palette colours as blocks of two spaces, which show only their background.
    for (int i = 0; i < 16; ++i)
        text += "\x1b[48;5;" + QByteArray::number(i) + "m  ";
    text += "\x1b[0m\r\n";
    // Forty samples. Steps of 6 keep blue at 0, so the 36 from 16 to 226 run through each pair of
    // red and green in the cube, and the last four, 232 to 250, are greys.
    for (int i = 16; i < 256; i += 6)
        text += "\x1b[48;5;" + QByteArray::number(i) + "m ";
    text += "\x1b[0m\r\n";
    // A gradient that stays within a byte: at the last step, 59, red is 236, green 198 and blue
    // 19.
    for (int i = 0; i < 60; ++i)
        text += "\x1b[48;2;" + QByteArray::number(i * 4) + ";" + QByteArray::number(80 + i * 2) + ";"
                + QByteArray::number(255 - i * 4) + "m ";
    text += "\x1b[0m\r\n";
    text += u"wide: 漢字かな | combining: e\u0301 n\u0303 | box: ┌─┐└─┘ ▇▆▅\r\n"_s.toUtf8();
    text += "\x1b[33mwarning:\x1b[0m unused variable \x1b[1m'count'\x1b[0m\r\n";
    text += u"\u280B building\u2026 \x1b[32m\u2714\x1b[0m 12 passed \u23FA Read(src/main.cpp) \u2192 done\r\n"_s
                .toUtf8();
    // No line break follows, so the cursor rests behind the prompt as in a waiting shell.
    text += prompt;
    return text;
}

// An agent's command-line program at work: its banner in a rounded box, tool calls behind
// their markers, a table of results in box lines, a spinner and its status line.
QByteArray agentSession()
{
    QByteArray text = "\x1b[2J\x1b[H";
    // Both characters are needed: no pty stands in between to turn a line feed into a carriage
    // return and line feed, and without the return each line would start where the one before it
    // ended.
    const auto line = [&text](const QString& s) { text += s.toUtf8() + "\r\n"; };
    // Colour 173 is a muted orange from the cube: 16 + 36 × 4 + 6 × 2 + 1.
    line(u"\x1b[38;5;173m╭──────────────────────────────────────────╮\x1b[0m"_s);
    // Escape sequences take no columns. The padding before the right border is counted from the
    // visible characters alone, and must be adjusted with the text or the box no longer closes.
    line(u"\x1b[38;5;173m│\x1b[0m \x1b[38;5;173m✻\x1b[0m Welcome to the agent                   \x1b[38;5;173m│\x1b[0m"_s);
    line(u"\x1b[38;5;173m│\x1b[0m   \x1b[2mcwd: ~/projects/widgets\x1b[0m                \x1b[38;5;173m│\x1b[0m"_s);
    line(u"\x1b[38;5;173m╰──────────────────────────────────────────╯\x1b[0m"_s);
    line(u"\x1b[2m>\x1b[0m fix the failing parser test"_s);
    line(u""_s);
    line(u"⏺ I'll run the tests first to see what fails."_s);
    line(u"\x1b[32m⏺\x1b[0m \x1b[1mBash\x1b[0m(ctest -R parsers)"_s);
    line(u"  ⎿  \x1b[31m1 failed\x1b[0m, 11 passed"_s);
    line(u""_s);
    line(u"\x1b[32m⏺\x1b[0m \x1b[1mRead\x1b[0m(src/parser.cpp)"_s);
    line(u"  ⎿  Read \x1b[1m212\x1b[0m lines"_s);
    line(u"┌──────────┬────────┬───────┐"_s);
    line(u"│ Test     │ Result │ Time  │"_s);
    line(u"├──────────┼────────┼───────┤"_s);
    // The same holds inside the table: "failed" is six columns wide despite its colour, which with
    // a space on either side fills the eight of its column.
    line(u"│ parsers  │ \x1b[31mfailed\x1b[0m │ 0.4 s │"_s);
    line(u"│ widgets  │ \x1b[32mpassed\x1b[0m │ 0.1 s │"_s);
    line(u"╞══════════╪════════╪═══════╡"_s);
    line(u"│ \x1b[1mtotal\x1b[0m    │ 1 of 2 │ 0.5 s │"_s);
    line(u"└──────────┴────────┴───────┘"_s);
    line(u""_s);
    line(u"\x1b[38;5;173m⠋\x1b[0m \x1b[38;5;173mThinking…\x1b[0m \x1b[2m(12s · esc to interrupt)\x1b[0m ▁▂▃▄▅▆▇█ ░▒▓"_s);
    line(u"\x1b[38;5;111m⏵⏵ accept edits on\x1b[0m \x1b[2m(shift+tab to cycle)\x1b[0m · ⏸ plan · ⌘K"_s);
    // Ends with a reversed space, which is drawn as a solid block, and without a line break.
    text += u"\x1b[2m漢字かな 한글\x1b[0m \x1b[7m \x1b[0m"_s.toUtf8();
    return text;
}

} // namespace

// Draws the inspector's Terminal tab with a shell session in both appearances; with
// QUILLMERE_SCREENSHOTS set, the pictures are saved there for a person to look at.
class TerminalScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    void terminalTab()
    {
        // Left unset, the pictures are still taken and the selection is still checked, but nothing
        // is saved.
        const QString folder = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
        reset();
        // Placed under the home folder rather than the usual temporary one, so that the workspace
        // path is one that can be shown with a tilde.
        QTemporaryDir home(QDir::home().filePath(u"projects-XXXXXX"_s));
        LoginEnvironment::reset(Environment{{u"PATH"_s, u"/usr/bin:/bin"_s},
                                            {u"SHELL"_s, QString::fromUtf8(QUILLMERE_FAKE_SHELL)}});
        Repo r = repo(u"widgets"_s);
        Workspace w = workspace(r, u"lima"_s, 1);
        w.path = home.path();
        w.port = 3100;
        writeState({r}, {w});
        AppStore store;

        for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
            // Applied before the inspector is built, so its widgets are created in the appearance
            // being pictured.
            mode.apply();
            InspectorView inspector(store, w.id, InspectorTab::terminal);
            inspector.resize(620, 560);
            inspector.show();
            QVERIFY(QTest::qWaitForWindowExposed(&inspector, EventWait::defaultTimeoutMs));
            auto* panel = qobject_cast<TerminalPanel*>(inspector.panel());
            QVERIFY(panel);
            TerminalView* view = panel->host()->view();
            // Only the first pass waits for the shell. The terminal outlives the inspector that
            // showed it, so the second pass finds the same one, whose "ready" has been overwritten
            // by then.
            if (mode == AppearanceMode::dark) {
                // The fake shell's own lines first, then the session over them.
                QTRY_VERIFY_WITH_TIMEOUT(shows(view->screen(), u"ready"_s), EventWait::defaultTimeoutMs);
                // Leaves time for output that follows "ready"; if it came later it would be mixed
                // into the session.
                QTest::qWait(200);
            }
            view->screen().write(session());
            // The cursor is drawn differently without focus, so the first picture has to wait for
            // it.
            QTRY_VERIFY_WITH_TIMEOUT(view->hasFocus(), EventWait::defaultTimeoutMs);
            QTest::qWait(100);
            const QImage shot = inspector.grab().toImage();
            QVERIFY(!shot.isNull());
            if (!folder.isEmpty())
                QVERIFY(shot.save(QDir(folder).filePath(u"terminal-%1.png"_s.arg(mode.rawValue()))));

            // A word selected, and the focus elsewhere: the cursor becomes a hollow box.
            QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, view->cellRect(4, 6).center().toPoint());
            // Row 4 reads "A  src/widget.cpp" and column 6 is the slash. The selection must run
            // across the slash and the dot, from column 3 to the end of the name.
            QCOMPARE(view->selectedText(), u"src/widget.cpp"_s);
            view->clearFocus();
            QTest::qWait(100);
            const QImage unfocused = inspector.grab().toImage();
            if (!folder.isEmpty())
                QVERIFY(unfocused.save(QDir(folder).filePath(u"terminal-%1-selection.png"_s.arg(mode.rawValue()))));

            // The selection and the missing focus carry over from the picture before, hence a
            // plain click before the next session is written.
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->cellRect(0, 0).center().toPoint());
            view->screen().write(agentSession());
            QTest::qWait(100);
            const QImage agent = inspector.grab().toImage();
            if (!folder.isEmpty())
                QVERIFY(agent.save(QDir(folder).filePath(u"terminal-%1-agent.png"_s.arg(mode.rawValue()))));
        }
        // The terminal pool, the appearance and the login environment belong to the whole process
        // and would otherwise carry over into later tests. The shell is closed before its folder
        // is removed at the end of the function.
        TerminalPool::shared().close(w.id);
        AppearanceMode(AppearanceMode::dark).apply();
        LoginEnvironment::reset();
    }
};

QM_TEST(TerminalScreenshotTest)
#include "screenshot.moc"
