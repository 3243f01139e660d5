/*
 * Checks the code editor's text handling by itself, without a pane or service. Each test makes a
 * fresh CodeEditor, changes it through keys, the clipboard or setText(), and compares its text,
 * document and textEdited signals. Typing and undo are reported through that signal, while text
 * set from outside is not.
 */
#include "TestRegistry.h"

#include "features/cloud/CodeEditor.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/theme/Fonts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

using namespace Qt::StringLiterals;

class CodeEditorTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppearanceMode(AppearanceMode::light).apply(); }

    // What is typed stays as typed: no dashes, curly quotes or corrections, and every
    // keystroke is reported at once.
    void typedAsIs()
    {
        CodeEditor editor;
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QSignalSpy edits(&editor, &CodeEditor::textEdited);
        const QString typed = u"a -- b \"q\" 'x' teh --> ..."_s;
        QTest::keyClicks(&editor, typed);
        QCOMPARE(editor.text(), typed);
        // One signal for each character: reports gathered into one would fail here even with the
        // right final text.
        QCOMPARE(edits.size(), typed.size());
        QCOMPARE(edits.last().first().toString(), typed);
        QCOMPARE(editor.document()->documentMargin(), qreal(CodeEditor::kMargin));
        QCOMPARE(editor.font().family(), Fonts::mono(CodeEditor::kFontPixels).family());
        QCOMPARE(editor.font().pixelSize(), Fonts::mono(CodeEditor::kFontPixels).pixelSize());
    }

    // A styled copy arrives as its plain text in the editor's own font.
    void pasteIsPlain()
    {
        CodeEditor editor;
        auto* styled = new QMimeData;
        styled->setHtml(u"<b style=\"font-family:serif\">bold</b> <i>it</i>"_s);
        styled->setText(u"bold it"_s);
        // The clipboard takes ownership of the data, so the test does not delete it.
        QGuiApplication::clipboard()->setMimeData(styled);
        editor.paste();
        QCOMPARE(editor.text(), u"bold it"_s);
        const QTextCharFormat format = editor.document()->firstBlock().begin().fragment().charFormat();
        QVERIFY(format.fontWeight() <= QFont::Normal);
        QVERIFY(!format.fontItalic());
        // The format above covers only the first fragment; this looks for the pasted font in the
        // whole document.
        QCOMPARE(editor.document()->toHtml().contains(u"serif"_s), false);
    }

    // The same text from outside changes nothing, so typing keeps its undo history;
    // another text replaces everything.
    void outsideChanges()
    {
        CodeEditor editor;
        editor.setText(u"start"_s);
        editor.moveCursor(QTextCursor::End);
        QSignalSpy edits(&editor, &CodeEditor::textEdited);
        QTest::keyClicks(&editor, u"ed"_s);
        QVERIFY(editor.document()->isUndoAvailable());
        const int cursor = editor.textCursor().position();
        // "start" plus the typed "ed" is already "started", so this call has nothing to change and
        // must leave the cursor and undo history alone.
        editor.setText(u"started"_s);
        QVERIFY(editor.document()->isUndoAvailable());
        QCOMPARE(editor.textCursor().position(), cursor);
        // One undo takes back both typed letters, and it is reported like any other edit.
        editor.undo();
        QCOMPARE(editor.text(), u"start"_s);
        QCOMPARE(edits.last().first().toString(), u"start"_s);

        // Counted after the undo, so a signal caused by the setText() below would show.
        const qsizetype reported = edits.size();
        editor.setText(u"other file"_s);
        QCOMPARE(editor.text(), u"other file"_s);
        QCOMPARE(edits.size(), reported);
        // With the history gone, undo cannot bring one file's text back into another.
        QVERIFY(!editor.document()->isUndoAvailable());
    }
};

QM_TEST(CodeEditorTest)
#include "editor.moc"
