/*
 * Tests what keys do in the composer's editor: sending, line breaks, completions, plan mode and
 * the movement of focus. The main test is a table whose rows give a draft, the files and commands
 * on offer and a list of keys, which keys() decodes and sends one after another before it compares
 * draft, highlight, plan mode and transcript. A second table places the composer between two
 * fields to see where Tab leads. The remaining tests cover the suggestion list, the placeholder,
 * undo and the editor's height.
 */
#include "TestRegistry.h"

#include "ComposerFixture.h"
#include "EventWait.h"

#include "features/suggestions/SuggestionList.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Each row: a draft and what the completions can offer, then keys, then what the draft,
// the chat, the highlight and plan mode are afterwards. A key is "Return", "Tab", "Up",
// "Down" or "Escape", prefixed by "S-" for Shift, "C-" for Control, "R-" for an
// auto-repeat; "Backtab" is Shift+Tab as X11 reports it; "type:x" types text;
// "rm:name" removes a command file without touching the draft.
class ComposerKeysTest : public QObject {
    Q_OBJECT

private slots:
    void keys_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<bool>("codex");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<int>("highlight");
        QTest::addColumn<bool>("plan");

        // With a bare \"@\" the shorter path comes first: b.txt (5 characters), docs/c.md (9),
        // src/alpha.c (11). The rows below count on this order, not on the order given here.
        const QStringList three{u"src/alpha.c"_s, u"b.txt"_s, u"docs/c.md"_s};
        const QStringList none;
        QTest::newRow("Return sends") << u"hello"_s << false << none << none << QStringList{u"Return"_s} << u""_s
                                      << u"hello"_s << 0 << false;
        QTest::newRow("Shift-Return is a line break")
            << u"hello"_s << false << none << none << QStringList{u"S-Return"_s} << u"hello\n"_s << u""_s << 0 << false;
        // Control with Return does the same as Return alone.
        QTest::newRow("Control is not examined") << u"hello"_s << false << none << none << QStringList{u"C-Return"_s}
                                                 << u""_s << u"hello"_s << 0 << false;
        // With nothing typed after the @, Return still sends even though the list is open; the
        // next row shows that Tab does take a file there.
        QTest::newRow("fix @: Return sends") << u"fix @"_s << false << three << none << QStringList{u"Return"_s}
                                             << u""_s << u"fix @"_s << 0 << false;
        QTest::newRow("fix @: Tab takes the shortest path")
            << u"fix @"_s << false << three << none << QStringList{u"Tab"_s} << u"fix @b.txt "_s << u""_s << 0 << false;
        // Both paths contain \"ma\", but src/main.c has it at the start of the file name and ranks
        // above lib/format.c. With letters after the @, Return accepts instead of sending.
        QTest::newRow("see @ma") << u"see @ma"_s << false << QStringList{u"lib/format.c"_s, u"src/main.c"_s} << none
                                 << QStringList{u"Return"_s} << u"see @src/main.c "_s << u""_s << 0 << false;
        // Unlike a bare \"@\", a bare \"/\" lets Return accept. The commands are offered by name,
        // so deploy comes before review although it was created later.
        QTest::newRow("/ with commands accepts") << u"/"_s << false << none << QStringList{u"review"_s, u"deploy"_s}
                                                 << QStringList{u"Return"_s} << u"/deploy "_s << u""_s << 0 << false;
        // Commands are not offered to this agent even though the file exists, so the slash is sent
        // as an ordinary message.
        QTest::newRow("/ in a Codex chat sends") << u"/"_s << true << none << QStringList{u"review"_s}
                                                 << QStringList{u"Return"_s} << u""_s << u"/"_s << 0 << false;
        // A draft of only spaces and line breaks is emptied, but no message reaches the chat.
        QTest::newRow("a blank draft is cleared") << u"  \n \n"_s << false << none << none << QStringList{u"Return"_s}
                                                  << u""_s << u""_s << 0 << false;
        // Three rows have indexes 0 to 2, so the third and fourth Down change nothing; the
        // highlight does not wrap round to the top.
        QTest::newRow("Down stops at the last row")
            << u"@"_s << false << three << none << QStringList{u"Down"_s, u"Down"_s, u"Down"_s, u"Down"_s} << u"@"_s
            << u""_s << 2 << false;
        QTest::newRow("Up stops at the first row")
            << u"@"_s << false << three << none << QStringList{u"Down"_s, u"Up"_s, u"Up"_s} << u"@"_s << u""_s << 0
            << false;
        // Two steps down from b.txt reach src/alpha.c. Accepting changes the draft, which sets the
        // highlight back to 0.
        QTest::newRow("Tab takes the highlighted row")
            << u"@"_s << false << three << none << QStringList{u"Down"_s, u"Down"_s, u"Tab"_s} << u"@src/alpha.c "_s
            << u""_s << 0 << false;
        // All three paths contain a dot, so the list stays open and the 0 comes from the typing,
        // not from a lack of rows.
        QTest::newRow("typing resets the highlight")
            << u"@"_s << false << three << none << QStringList{u"Down"_s, u"Down"_s, u"type:."_s} << u"@."_s << u""_s
            << 0 << false;
        // The highlight is at 2, on c, when that command is removed. Tab then finds only a and b,
        // and takes the last row left, b, rather than nothing or an index past the end.
        QTest::newRow("the list shrinks under the highlight")
            << u"/"_s << false << none << QStringList{u"a"_s, u"b"_s, u"c"_s}
            << QStringList{u"Down"_s, u"Down"_s, u"rm:c"_s, u"Tab"_s} << u"/b "_s << u""_s << 0 << false;
        QTest::newRow("arrows act on repeat") << u"@"_s << false << three << none
                                              << QStringList{u"R-Down"_s, u"R-Down"_s} << u"@"_s << u""_s << 2 << false;
        // Holding Return down must not send: the repeat is left to the editor, which breaks the
        // line.
        QTest::newRow("a repeated Return goes to the editor")
            << u"hi"_s << false << none << none << QStringList{u"R-Return"_s} << u"hi\n"_s << u""_s << 0 << false;
        // The draft has to stay \"@\": the repeat neither accepts a row nor types a tab character.
        QTest::newRow("a repeated Tab takes no row")
            << u"@"_s << false << three << none << QStringList{u"R-Tab"_s} << u"@"_s << u""_s << 0 << false;
        QTest::newRow("without matches Tab types no tab")
            << u"a"_s << false << none << none << QStringList{u"Tab"_s} << u"a"_s << u""_s << 0 << false;
        QTest::newRow("Control-Tab takes no row") << u"@"_s << false << three << none << QStringList{u"C-Tab"_s}
                                                  << u"@"_s << u""_s << 0 << false;
        // Plan mode belongs to Shift+Tab alone; with Control added, the flag must stay off.
        QTest::newRow("Control-Shift-Tab leaves plan mode alone")
            << u"x"_s << false << none << none << QStringList{u"C-Backtab"_s} << u"x"_s << u""_s << 0 << false;
        // Escape neither changes the draft nor resets the highlight, which stays at 1 after the
        // one Down.
        QTest::newRow("Escape leaves the list") << u"@"_s << false << three << none
                                                << QStringList{u"Down"_s, u"Escape"_s} << u"@"_s << u""_s << 1 << false;
        // Shift keeps Tab from accepting the highlighted row; it switches plan mode even while
        // completions are showing. The key is sent here as Tab with Shift, and in the next row as
        // Backtab.
        QTest::newRow("Shift-Tab with the list open")
            << u"@"_s << false << three << none << QStringList{u"S-Tab"_s} << u"@"_s << u""_s << 0 << true;
        QTest::newRow("Backtab toggles back") << u"x"_s << false << none << none
                                              << QStringList{u"Backtab"_s, u"Backtab"_s} << u"x"_s << u""_s << 0 << false;
        // Sending empties the draft but leaves the plan flag alone, so the next message is in plan
        // mode too.
        QTest::newRow("plan stays on after sending")
            << u"go"_s << false << none << none << QStringList{u"S-Tab"_s, u"Return"_s} << u""_s << u"go"_s << 0 << true;
    }

    void keys()
    {
        QFETCH(QString, draft);
        QFETCH(bool, codex);
        QFETCH(QStringList, files);
        QFETCH(QStringList, commands);
        QFETCH(QStringList, keys);
        QFETCH(QString, after);
        QFETCH(QString, sent);
        QFETCH(int, highlight);
        QFETCH(bool, plan);

        ComposerFixture f(codex ? AgentKind::codex : AgentKind::claude, files);
        // Written before the composer is made, so that its file list includes them and the count
        // below is right.
        for (const QString& name : commands)
            f.command(name, u"Does "_s + name);
        auto composer = f.composer();
        // Command files are untracked files of the worktree too.
        QCOMPARE(composer->files().size(), files.size() + commands.size());
        composer->setDraft(draft);
        ComposerEditor* editor = composer->editor();

        // Taken by value because the prefixes are cut off the key as they are read.
        for (QString key : keys) {
            if (key.startsWith(u"type:")) {
                QTest::keyClicks(editor, key.mid(5));
                continue;
            }
            if (key.startsWith(u"rm:")) {
                // The file goes without the editor hearing of it, so the next key has to cope with
                // a list that has changed since the last edit.
                QVERIFY(QFile::remove(f.w.path + u"/.claude/commands/"_s + key.mid(3) + u".md"_s));
                continue;
            }
            Qt::KeyboardModifiers modifiers;
            bool repeat = false;
            // Strips one two-character prefix per round until none is left, so prefixes can be
            // combined in any order. \"C-Backtab\" gives Control here and gains Shift further
            // down.
            for (;;) {
                if (key.startsWith(u"S-"))
                    modifiers |= Qt::ShiftModifier;
                else if (key.startsWith(u"C-"))
                    modifiers |= Qt::ControlModifier;
                else if (key.startsWith(u"R-"))
                    repeat = true;
                else
                    break;
                key = key.mid(2);
            }
            static const QHash<QString, int> codes{{u"Return"_s, Qt::Key_Return}, {u"Tab"_s, Qt::Key_Tab},
                                                   {u"Up"_s, Qt::Key_Up},         {u"Down"_s, Qt::Key_Down},
                                                   {u"Escape"_s, Qt::Key_Escape}, {u"Backtab"_s, Qt::Key_Backtab}};
            // A misspelt key in the table fails the row instead of being sent as key 0.
            QVERIFY2(codes.contains(key), qPrintable(key));
            if (key == u"Backtab")
                modifiers |= Qt::ShiftModifier;
            press(editor, codes.value(key), modifiers, repeat);
        }

        QCOMPARE(composer->draft(), after);
        QCOMPARE(composer->highlighted(), highlight);
        QCOMPARE(composer->plan(), plan);
        // An empty entry in the table means that nothing was sent at all, not that an empty
        // message was.
        QCOMPARE(f.sent(), sent.isEmpty() ? QStringList() : QStringList{sent});
        // The list shows the highlight within its rows, or is hidden with nothing to offer.
        const QList<Suggestion> matches = composer->matches();
        QCOMPARE(composer->suggestionList()->isVisible(), !matches.isEmpty());
        // The composer's index may lie past the end once the list has shrunk, while the list has
        // to show a real row: index 2 with two matches would be shown as row 1.
        if (!matches.isEmpty())
            QCOMPARE(composer->suggestionList()->highlighted(), std::min<int>(highlight, int(matches.size()) - 1));
    }

    // Between a field before the composer and one after it: where the focus goes from the
    // editor, and what the draft and plan mode are then.
    void tabKeysAndTheFocus_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("focus"); // "editor", "onward" or "back"
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("plan");
        const Qt::KeyboardModifiers none;
        const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        QTest::newRow("Tab moves on") << u"hello"_s << int(Qt::Key_Tab) << none << u"onward"_s << u"hello"_s << false;
        // \"@b.t\" matches the one file, b.txt, so Tab completes it and the focus stays in the
        // editor.
        QTest::newRow("Tab takes an open completion")
            << u"@b.t"_s << int(Qt::Key_Tab) << none << u"editor"_s << u"@b.txt "_s << false;
        QTest::newRow("Shift-Tab stays for plan mode") << u"hello"_s << int(Qt::Key_Backtab)
                                                       << Qt::KeyboardModifiers(Qt::ShiftModifier) << u"editor"_s
                                                       << u"hello"_s << true;
        // Control turns Tab into a pure focus key: the open completion is neither taken nor
        // allowed to hold the focus.
        QTest::newRow("Ctrl-Tab leaves past an open completion")
            << u"@b.t"_s << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::ControlModifier) << u"onward"_s
            << u"@b.t"_s << false;
        QTest::newRow("Ctrl-Shift-Tab leaves backward")
            << u"@b.t"_s << int(Qt::Key_Backtab) << ctrlShift << u"back"_s << u"@b.t"_s << false;
    }
    void tabKeysAndTheFocus()
    {
        QFETCH(QString, draft);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, focus);
        QFETCH(QString, after);
        QFETCH(bool, plan);
        ComposerFixture f(AgentKind::claude, {u"b.txt"_s});
        // Declared after the fixture, so it is destroyed first and takes the composer, its child,
        // with it while the store still exists.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* before = new QLineEdit(&window);
        layout->addWidget(before);
        auto* composer = new Composer(*f.store, *f.store->workspace(f.w.id), f.mainChat(), &window);
        layout->addWidget(composer);
        auto* next = new QLineEdit(&window);
        layout->addWidget(next);
        window.resize(700, 400);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(composer->filesLoaded(), EventWait::defaultTimeoutMs);
        composer->setDraft(draft);
        ComposerEditor* editor = composer->editor();
        editor->setFocus();
        // Asks the window for its focus widget rather than the application, so the test does not
        // depend on the window being active.
        QCOMPARE(window.focusWidget(), editor);

        press(editor, key, modifiers);
        QWidget* now = window.focusWidget();
        // Forward may end on one of the composer's own controls rather than on the next field, so
        // the check only rules out the editor and the field on the wrong side. Backward is treated
        // the same way.
        if (focus == u"editor"_s)
            QCOMPARE(now, editor);
        else if (focus == u"onward"_s)
            QVERIFY(now && now != editor && now != before);
        else
            QVERIFY(now && now != editor && now != next);
        QCOMPARE(composer->draft(), after);
        QCOMPARE(composer->plan(), plan);
    }

    void listRowsAreClickableAndShowPlainText()
    {
        // The path looks like markup and must be shown and inserted as it stands. The slash in
        // \"</b>\" is a separator too, so on disk these are the folders \"<b>deep<\" and \"b>\",
        // one inside the other.
        ComposerFixture f(AgentKind::claude, {u"<b>deep</b>/nested/folder/of/some/length/zeta.txt"_s});
        auto composer = f.composer();
        composer->setDraft(u"look @zeta"_s);
        SuggestionList* list = composer->suggestionList();
        QVERIFY(list->isVisible());
        QCOMPARE(list->items().size(), 1);
        QCOMPARE(list->items()[0].detail, u"<b>deep</b>/nested/folder/of/some/length"_s);
        // Narrow enough that the folder no longer fits and has to be shortened; the full text
        // stays in items().
        list->resize(260, list->height());
        // The head of a long folder gives way.
        QVERIFY(list->displayedDetail(0).startsWith(u'…'));
        QVERIFY(list->displayedDetail(0).endsWith(u"length"_s));
        // A click in the row's empty space takes it.
        const QRect row = list->rowRect(0);
        // Two pixels in from the right edge, away from the name, so the whole row has to react and
        // not just its text.
        QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(row.right() - 2, row.center().y()));
        // The mention has the whole path, not the shortened one on display, and replaces the typed
        // \"@zeta\". The space after it ends the completion, so the list closes.
        QCOMPARE(composer->draft(), u"look @<b>deep</b>/nested/folder/of/some/length/zeta.txt "_s);
        QVERIFY(!list->isVisible());
    }

    void placeholderFollowsTheDraftAndTheAgent()
    {
        ComposerFixture f(AgentKind::codex);
        auto composer = f.composer(false);
        QLabel* placeholder = composer->editor()->placeholder();
        QCOMPARE(placeholder->text(), u"Ask Codex to build, fix or explain something…"_s);
        QVERIFY(placeholder->isVisible());
        // One space is enough to hide the placeholder: it depends on the draft being empty, not on
        // its being blank.
        QTest::keyClicks(composer->editor(), u" "_s);
        QVERIFY(!placeholder->isVisible());
        // No-break spaces survive in the draft.
        composer->setDraft(u"a\u00A0b\nc"_s);
        QCOMPARE(composer->draft(), u"a\u00A0b\nc"_s);
        composer->setDraft({});
        QVERIFY(placeholder->isVisible());
        // Code edits keep undo.
        composer->setDraft(u"typed"_s);
        composer->setDraft({});
        composer->editor()->undo();
        QCOMPARE(composer->draft(), u"typed"_s);
    }

    void editorGrowsThenScrolls()
    {
        ComposerFixture f;
        auto composer = f.composer(false);
        ComposerEditor* editor = composer->editor();
        // An empty editor has the minimum height and never less.
        QCOMPARE(editor->height(), ComposerEditor::kMinHeight);
        composer->setDraft(u"1\n2\n3\n4"_s);
        QVERIFY(editor->height() > ComposerEditor::kMinHeight);
        // Forty line breaks are far more than fit, so the height must stop exactly at the maximum
        // and the rest is reached by scrolling.
        composer->setDraft(QString(u"line\n"_s).repeated(40));
        QCOMPARE(editor->height(), ComposerEditor::kMaxHeight);
    }
};

QM_TEST(ComposerKeysTest)
#include "keys.moc"
