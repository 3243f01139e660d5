#include "TestRegistry.h"

#include "features/commands/TextCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using Command = TextCommands::Command;

// The Edit menu's commands follow the focused field: which of them apply there, and that
// each acts on that field and no other.
class TextCommandsTest : public QObject {
    Q_OBJECT

    struct Window {
        QWidget window;
        QLineEdit* line = new QLineEdit;
        QLineEdit* password = new QLineEdit;
        QPlainTextEdit* plain = new QPlainTextEdit;
        QTextEdit* readOnly = new QTextEdit;
        QPushButton* button = new QPushButton(u"Go"_s);

        Window()
        {
            auto* layout = new QVBoxLayout(&window);
            password->setEchoMode(QLineEdit::Password);
            readOnly->setReadOnly(true);
            readOnly->setPlainText(u"read only"_s);
            for (QWidget* widget : std::initializer_list<QWidget*>{line, password, plain, readOnly, button})
                layout->addWidget(widget);
            window.show();
        }
    };

    static QStringList enabled(const TextCommands& commands)
    {
        const std::array<std::pair<Command, QString>, 6> names{{{Command::undo, u"undo"_s},
                                                                {Command::redo, u"redo"_s},
                                                                {Command::cut, u"cut"_s},
                                                                {Command::copy, u"copy"_s},
                                                                {Command::paste, u"paste"_s},
                                                                {Command::selectAll, u"selectAll"_s}}};
        QStringList on;
        for (const auto& [command, name] : names) {
            if (commands.action(command)->isEnabled())
                on << name;
        }
        return on;
    }

    static void focus(QWidget* widget)
    {
        widget->activateWindow();
        widget->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(widget->hasFocus());
    }

private slots:
    void followsTheFocusedField()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        TextCommands commands;
        QMenu menu;
        commands.addTo(&menu);
        QGuiApplication::clipboard()->setText(u"pasted"_s);

        focus(w.button);
        QCOMPARE(enabled(commands), QStringList());

        // An empty field takes a paste only; typing gives it an undo step and text to select.
        focus(w.line);
        QCOMPARE(enabled(commands), QStringList{u"paste"_s});
        QTest::keyClicks(w.line, u"abc"_s);
        QCOMPARE(enabled(commands), (QStringList{u"undo"_s, u"paste"_s, u"selectAll"_s}));
        commands.action(Command::selectAll)->trigger();
        QCOMPARE(w.line->selectedText(), u"abc"_s);
        QCOMPARE(enabled(commands), (QStringList{u"undo"_s, u"cut"_s, u"copy"_s, u"paste"_s, u"selectAll"_s}));
        commands.action(Command::cut)->trigger();
        QCOMPARE(w.line->text(), QString());
        QCOMPARE(QGuiApplication::clipboard()->text(), u"abc"_s);
        commands.action(Command::undo)->trigger();
        QCOMPARE(w.line->text(), u"abc"_s);
        QVERIFY(commands.action(Command::redo)->isEnabled());

        // A password is never cut or copied out of its field.
        focus(w.password);
        QTest::keyClicks(w.password, u"secret"_s);
        w.password->selectAll();
        QVERIFY(!enabled(commands).contains(u"copy"_s));
        QVERIFY(!enabled(commands).contains(u"cut"_s));

        // A plain text edit: paste goes into it, not into the line edit.
        focus(w.plain);
        commands.action(Command::paste)->trigger();
        QCOMPARE(w.plain->toPlainText(), u"abc"_s);
        QCOMPARE(w.line->text(), u"abc"_s);
        QVERIFY(commands.action(Command::undo)->isEnabled());

        // Read only: copy and select, never change.
        focus(w.readOnly);
        w.readOnly->selectAll();
        QCOMPARE(enabled(commands), (QStringList{u"copy"_s, u"selectAll"_s}));
    }

    // The clipboard is asked about only while the menu shows (on X11 every question is a round
    // trip to its owner): the menu shows the truth, typing and focus changes never ask.
    void pasteFollowsTheClipboardWhileTheMenuIsOpen_data()
    {
        QTest::addColumn<bool>("plain");
        QTest::newRow("line edit") << false;
        QTest::newRow("plain text edit") << true;
    }

    void pasteFollowsTheClipboardWhileTheMenuIsOpen()
    {
        QFETCH(bool, plain);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        TextCommands commands;
        QMenu menu;
        commands.addTo(&menu);
        QWidget* field = plain ? static_cast<QWidget*>(w.plain) : w.line;
        QGuiApplication::clipboard()->clear();
        focus(field);
        QTest::keyClicks(field, u"abc"_s);
        QVERIFY(commands.action(Command::paste)->isEnabled());

        menu.popup(w.window.mapToGlobal(QPoint(4, 4)));
        QTRY_VERIFY(menu.isVisible());
        QVERIFY(!commands.action(Command::paste)->isEnabled());
        QGuiApplication::clipboard()->setText(u"pasted"_s);
        QTRY_VERIFY(commands.action(Command::paste)->isEnabled());
        QGuiApplication::clipboard()->clear();
        QTRY_VERIFY(!commands.action(Command::paste)->isEnabled());
        menu.hide();
        QVERIFY(commands.action(Command::paste)->isEnabled());

        // Paste with nothing to take leaves the field as it was.
        commands.action(Command::paste)->trigger();
        QCOMPARE(plain ? w.plain->toPlainText() : w.line->text(), u"abc"_s);
    }
};

QM_TEST(TextCommandsTest)
#include "textcommands.moc"
