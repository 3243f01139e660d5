/*
 * Checks which bytes a TerminalView sends to its program for key presses and pastes, and which key
 * combinations it leaves to the application. Sent records the view's input signal, and each test
 * attaches it after any mode has been written, so only the bytes caused by the key are compared.
 * Mapping and paste tests hand the event straight to the view; the shortcut test needs a shown,
 * active window, because Qt's shortcut handling takes part in it.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "Sent.h"

#include "features/terminal/TerminalView.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

class TerminalKeysTest : public QObject {
    Q_OBJECT

private slots:
    // mode is output written to the screen first, which switches the terminal's state as a program
    // would. The key and modifiers are held as int and turned back into Qt types when the event is
    // made.
    void keysBecomeBytes_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        const int none = Qt::NoModifier;
        QTest::newRow("Up") << QByteArray() << int(Qt::Key_Up) << none << QString() << QByteArray("\x1b[A");
        // After ESC [?1h the cursor keys start with ESC O instead of ESC [.
        QTest::newRow("Up, application cursor keys")
            << QByteArray("\x1b[?1h") << int(Qt::Key_Up) << none << QString() << QByteArray("\x1bOA");
        QTest::newRow("Ctrl+C") << QByteArray() << int(Qt::Key_C) << int(Qt::ControlModifier) << u"\x03"_s
                                << QByteArray("\x03");
        QTest::newRow("Ctrl+I is a tab") << QByteArray() << int(Qt::Key_I) << int(Qt::ControlModifier)
                                         << u"\t"_s << QByteArray("\t");
        // The event carries the text "\b", but 0x7F must be sent: for this key the text is not
        // passed on.
        QTest::newRow("Backspace") << QByteArray() << int(Qt::Key_Backspace) << none << u"\b"_s
                                   << QByteArray("\x7f");
        // The literal is split because b is a hexadecimal digit and would otherwise be read as
        // part of the \x escape.
        QTest::newRow("Alt+b") << QByteArray() << int(Qt::Key_B) << int(Qt::AltModifier) << u"b"_s
                               << QByteArray("\x1b" "b");
        QTest::newRow("Tab") << QByteArray() << int(Qt::Key_Tab) << none << u"\t"_s << QByteArray("\t");
        QTest::newRow("Shift+Tab") << QByteArray() << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << QString()
                                   << QByteArray("\x1b[Z");
        QTest::newRow("F5") << QByteArray() << int(Qt::Key_F5) << none << QString() << QByteArray("\x1b[15~");
        QTest::newRow("Return") << QByteArray() << int(Qt::Key_Return) << none << u"\r"_s << QByteArray("\r");
        QTest::newRow("text") << QByteArray() << int(Qt::Key_Eacute) << none << u"é"_s << QByteArray("\xc3\xa9");
        // The 5 stands for Ctrl in xterm's scheme, which is one plus 4 for Ctrl.
        QTest::newRow("Ctrl+Left") << QByteArray() << int(Qt::Key_Left) << int(Qt::ControlModifier) << QString()
                                   << QByteArray("\x1b[1;5D");
        // A modifier pressed on its own must send nothing.
        QTest::newRow("a lone modifier") << QByteArray() << int(Qt::Key_Shift) << int(Qt::ShiftModifier)
                                         << QString() << QByteArray();
    }

    void keysBecomeBytes()
    {
        QFETCH(QByteArray, mode);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        QWidget window;
        // A second widget that accepts focus gives Tab and Shift+Tab somewhere to go, so the view
        // has to claim them rather than be spared by having no neighbour.
        auto* other = new QWidget(&window);
        other->setFocusPolicy(Qt::StrongFocus);
        auto* view = new TerminalView(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        layout->addWidget(other);
        view->screen().write(mode);
        Sent sent(*view);
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        // The event goes directly to the view, so the window need not be shown or have the focus.
        QCoreApplication::sendEvent(view, &press);
        QCOMPARE(sent.bytes, expected);
    }

    // The application's shortcuts see only what the terminal leaves them.
    void shortcutsWithTheFocus_data()
    {
        // In each row either the shell gets bytes or the application's action fires, never both.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("appFires");
        // Ctrl with a letter keeps the low five bits of its code: R is 0x52, which gives 0x12.
        QTest::newRow("Ctrl+R") << int(Qt::Key_R) << int(Qt::ControlModifier) << QByteArray("\x12") << false;
        QTest::newRow("Alt+F") << int(Qt::Key_F) << int(Qt::AltModifier) << QByteArray("\x1b" "f") << false;
        QTest::newRow("Ctrl+Shift+R") << int(Qt::Key_R) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                      << QByteArray() << true;
        QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << int(Qt::ControlModifier) << QByteArray() << true;
        // No control byte: the application's key table wins.
        QTest::newRow("Ctrl+,") << int(Qt::Key_Comma) << int(Qt::ControlModifier) << QByteArray() << true;
        QTest::newRow("Ctrl+.") << int(Qt::Key_Period) << int(Qt::ControlModifier) << QByteArray() << true;
        QTest::newRow("Ctrl+1") << int(Qt::Key_1) << int(Qt::ControlModifier) << QByteArray() << true;
        // Control bytes and keys with a terminal meaning stay with the shell.
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier) << QByteArray("\x03") << false;
        QTest::newRow("Ctrl+D") << int(Qt::Key_D) << int(Qt::ControlModifier) << QByteArray("\x04") << false;
        // The low five bits of "/" would be 0x0F, so 0x1F is a case of its own.
        QTest::newRow("Ctrl+/") << int(Qt::Key_Slash) << int(Qt::ControlModifier) << QByteArray("\x1f") << false;
        QTest::newRow("Ctrl+Left") << int(Qt::Key_Left) << int(Qt::ControlModifier) << QByteArray("\x1b[1;5D")
                                   << false;
        // Ctrl+, alone goes to the application, but with Alt added the view keeps it and sends ESC
        // and the comma.
        QTest::newRow("Ctrl+Alt+,") << int(Qt::Key_Comma) << int(Qt::ControlModifier | Qt::AltModifier)
                                    << QByteArray("\x1b,") << false;
    }

    void shortcutsWithTheFocus()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QByteArray, expected);
        QFETCH(bool, appFires);
        QWidget window;
        auto* view = new TerminalView(&window);
        (new QVBoxLayout(&window))->addWidget(view);
        auto* action = new QAction(&window);
        // The action listens for exactly the combination that is pressed below, so it fires
        // whenever the view lets the key through.
        action->setShortcut(QKeySequence(QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(key))));
        window.addAction(action);
        int fired = 0;
        connect(action, &QAction::triggered, &window, [&fired] { ++fired; });
        window.show();
        window.activateWindow();
        // A window's shortcuts work only while it is active, and the view can claim a key only
        // while it has the focus. Both are waited for, as the window system grants them later.
        QVERIFY(QTest::qWaitForWindowActive(&window, EventWait::defaultTimeoutMs));
        view->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(view->hasFocus(), EventWait::defaultTimeoutMs);
        Sent sent(*view);

        // The key goes to the window, not the view, so that it passes through the shortcut
        // handling. An event sent to the view would skip that and the action could never fire.
        QTest::keyClick(window.windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(sent.bytes, expected);
        QCOMPARE(fired, appFires ? 1 : 0);
    }

    void paste_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QByteArray>("expected");
        // Line ends become the carriage return that the Return key sends, and "\r\n" becomes one,
        // not two.
        QTest::newRow("plain") << QByteArray() << u"ls\necho é\r\n"_s << QByteArray("ls\recho \xc3\xa9\r");
        QTest::newRow("bracketed") << QByteArray("\x1b[?2004h") << u"a\nb"_s
                                   << QByteArray("\x1b[200~a\rb\x1b[201~");
        // The marker in the clipboard is removed. Passed on, it would end the paste early, and the
        // shell would take the rest as typed, including the carriage return that runs it.
        QTest::newRow("an end marker inside stays inside")
            << QByteArray("\x1b[?2004h") << u"x\x1b[201~rm -rf ~\n"_s << QByteArray("\x1b[200~xrm -rf ~\r\x1b[201~");
    }

    void paste()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QString, clipboard);
        QFETCH(QByteArray, expected);
        TerminalView view;
        view.screen().write(mode);
        QGuiApplication::clipboard()->setText(clipboard);
        Sent sent(view);
        // Ctrl+Shift+V is the paste key. The event also carries the control byte 0x16, which must
        // not appear among the sent bytes.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, u"\x16"_s);
        QCoreApplication::sendEvent(&view, &press);
        QCOMPARE(sent.bytes, expected);
    }
};

QM_TEST(TerminalKeysTest)
#include "keys.moc"
