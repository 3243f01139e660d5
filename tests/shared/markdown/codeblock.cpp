/*
 * Exercises CodeBlock through its public surface: the header label and highlight language, syntax
 * colours, the copy button's temporary confirmation, sizing and painting. Several tests use the
 * text document's page size as a probe, since it stays null until the label has really been laid
 * out. The size tests therefore read the hint first and force the layout afterwards. The paint
 * tests render into images and compare pixels, either with theme colours or with a second
 * rendering of the same block.
 */
#include "EventWait.h"
#include "TestRegistry.h"

#include "shared/markdown/CodeBlock.h"
#include "shared/text/MarkdownParser.h"
#include "shared/theme/Theme.h"
#include <QVBoxLayout>
#include "shared/markdown/RichTextLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;


class CodeBlockTest : public QObject {
    Q_OBJECT

    static QList<QColor> foregrounds(const CodeBlock& block)
    {
        QList<QColor> out;
        // Only fragments carrying an explicit foreground are collected, so text left in the
        // default colour adds nothing and an empty list means no highlighting. Colours come in
        // text order and may repeat.
        for (QTextBlock b = block.textView()->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush))
                    out << it.fragment().charFormat().foreground().color();
        return out;
    }

private slots:
    void labelAndLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("highlightAs");
        QTest::newRow("nothing") << "" << QString() << "code" << "";
        QTest::newRow("language as written") << "Swift" << QString() << "Swift" << "Swift";
        QTest::newRow("title wins the label, language the colours") << "js" << "a.py" << "a.py" << "js";
        QTest::newRow("title's extension in lower case") << "" << "Sources/Main.SWIFT" << "Sources/Main.SWIFT" << "swift";
        QTest::newRow("title without extension") << "" << "Makefile" << "Makefile" << "";
        // A leading dot does not start an extension, so ".bashrc" must not be highlighted as
        // "bashrc".
        QTest::newRow("dot-file has no extension") << "" << ".bashrc" << ".bashrc" << "";
    }

    void labelAndLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, label);
        QFETCH(QString, highlightAs);
        // A null title stands for no title at all and becomes nullopt; testing isNull() rather
        // than isEmpty() keeps an empty title distinct from a missing one.
        const CodeBlock block(u"x"_s, language, title.isNull() ? std::nullopt : std::optional(title));
        QCOMPARE(block.label(), label);
        QCOMPARE(block.highlightLanguage(), highlightAs);
    }

    void colouredByRoleAndPlainWithoutLanguage()
    {
        const QString code = u"{\"key\": \"value\", \"n\": 12, \"ok\": true}"_s;
        CodeBlock plain(code, QString());
        QVERIFY(foregrounds(plain).isEmpty());
        QCOMPARE(plain.textView()->toPlainText(), code);

        CodeBlock json(code, u"JSON"_s);
        const QList<QColor> colours = foregrounds(json);
        // Each role has to occur somewhere in the block; which token carries which colour is not
        // checked. The colours are resolved against the block itself.
        for (const ThemeColor& c : {Theme::accentAlt, Theme::added, Theme::warning, Theme::accent})
            QVERIFY(colours.contains(c.resolve(&json)));
        QCOMPARE(json.textView()->toPlainText(), code);
    }

    void copyPutsTheCodeOnTheClipboardAndResets()
    {
        CodeBlock block(u"echo \"hi\"\n"_s, u"sh"_s);
        QApplication::clipboard()->setText(u"before"_s);
        QCOMPARE(block.copyButton()->text(), u"Copy"_s);
        QSignalSpy spy(&block, &CodeBlock::copiedChanged);
        block.copyButton()->click();
        // The trailing newline must survive the copy, since the clipboard gets the code exactly as
        // given.
        QCOMPARE(QApplication::clipboard()->text(), u"echo \"hi\"\n"_s);
        QVERIFY(block.isCopied());
        QCOMPARE(block.copyButton()->text(), u"Copied"_s);
        // wait() returns only for an emission that comes after it is called, so what the click
        // already emitted cannot satisfy it. The signal awaited is the reset, whose argument is
        // false.
        QVERIFY(spy.wait(3000));
        QCOMPARE(spy.last().at(0).toBool(), false);
        QCOMPARE(block.copyButton()->text(), u"Copy"_s);
    }

    void anEarlierPressEndsTheConfirmation()
    {
        // Every press schedules its own reset, so the first press's reset ends the
        // confirmation before the second press's could. Timers of this thread fire in the
        // order they are due, however late: the second press, due half a confirmation after
        // the first, comes before the first reset, and a timer set for a whole confirmation
        // just before the second press fires between the two resets.
        CodeBlock block(u"x"_s, QString());
        block.copy();
        // Empty until the matching timer has run, which lets the wait below tell "not read yet"
        // from "read as false".
        std::optional<bool> copiedAtSecond, copiedBetween;
        // Were a confirmation 1000 ms long, the presses would fall at 0 and 500, the first reset
        // at 1000, and the inner probe at 1500 just ahead of the second reset. The probe has to be
        // scheduled before copy() to keep that order.
        QTimer::singleShot(CodeBlock::copiedMilliseconds / 2, &block, [&] {
            copiedAtSecond = block.isCopied();
            QTimer::singleShot(CodeBlock::copiedMilliseconds, &block, [&] { copiedBetween = block.isCopied(); });
            block.copy();
        });
        // The inner timer is created by the outer one, so once copiedBetween has a value
        // copiedAtSecond has one too, and both can be dereferenced.
        QVERIFY(EventWait::until([&] { return copiedBetween.has_value(); }));
        QVERIFY(*copiedAtSecond);
        QVERIFY2(!*copiedBetween, "the second press put off the first press's reset");
    }

    void longLinesScrollSideways()
    {
        const QString code = u"let a = \""_s + QString(400, u'x') + u"\"\nb"_s;
        CodeBlock block(code, u"js"_s);
        block.resize(300, 200);
        block.show();
        QVERIFY(QTest::qWaitForWindowExposed(&block));
        auto* scroll = block.findChild<QScrollArea*>();
        QVERIFY(scroll);
        QVERIFY(scroll->horizontalScrollBar()->maximum() > 0);
        // Only sideways scrolling is allowed: the block must be tall enough for its code, even
        // with a horizontal scroll bar present.
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        // The first line holds over 400 characters in a 300 pixel block, so a single layout line
        // shows that it was not wrapped.
        QCOMPARE(block.textView()->document()->firstBlock().layout()->lineCount(), 1);
        QVERIFY(block.height() >= block.textView()->height());
    }

    // Code of printable ASCII is sized by counting until it is painted; the count must come
    // to the size its layout has, or rows would be measured wrong.
    void countedSizeIsTheLaidOutSize_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("counted");
        QTest::newRow("keywords semibold") << u"int main()\n{\n    for (;;) return 0;\n}"_s << u"cpp"_s << true;
        QTest::newRow("trailing spaces") << u"a   \nbb  \n  "_s << u"txt"_s << true;
        QTest::newRow("empty") << QString() << u"txt"_s << true;
        QTest::newRow("empty lines") << u"\n\n\n"_s << u"txt"_s << true;
        QTest::newRow("ligature pairs") << u"a -> b != c === d <=> e ** f www 0xFF /* x */ <!-- --> |> :: ..."_s
                                        << u"js"_s << true;
        QTest::newRow("long line") << QString(500, u'w') + u"\nshort"_s << u"txt"_s << true;
        // From here on each text has a character outside printable ASCII, be it a tab, an accent
        // or a carriage return, so counting is not possible and the layout must exist from the
        // start.
        QTest::newRow("tab") << u"\tindented"_s << u"txt"_s << false;
        QTest::newRow("accents") << u"caf\u00e9"_s << u"txt"_s << false;
        QTest::newRow("other script") << u"x = \u4e2d\u6587"_s << u"py"_s << false;
        QTest::newRow("emoji") << u"echo \U0001F600"_s << u"sh"_s << false;
        QTest::newRow("carriage return") << u"a\r\nb"_s << u"txt"_s << false;
    }

    void countedSizeIsTheLaidOutSize()
    {
        QFETCH(QString, code);
        QFETCH(QString, language);
        QFETCH(bool, counted);
        CodeBlock block(code, language);
        RichTextLabel* text = block.textView();
        // Read before ensureLaidOut(), because afterwards the hint would come from the layout and
        // the comparison would prove nothing.
        const QSize before = text->sizeHint();
        QCOMPARE(text->document()->pageSize().isNull(), counted);
        text->ensureLaidOut();
        QVERIFY(!text->document()->pageSize().isNull());
        QCOMPARE(text->sizeHint(), before);
    }

    void aCountedBlockIsLaidOutWhenPainted()
    {
        CodeBlock block(u"const a = 1;\nconst b = 2;"_s, u"js"_s);
        const int height = block.sizeHint().height();
        QVERIFY(block.textView()->document()->pageSize().isNull());
        block.resize(300, height);
        const QImage shot = block.grab().toImage();
        QVERIFY(!block.textView()->document()->pageSize().isNull());
        // The layout made by painting must not change the height, or a row already placed by the
        // counted height would shift.
        QCOMPARE(block.sizeHint().height(), height);
        // Text was drawn: some pixel of the body differs from the code background.
        const QColor background = Theme::codeBackground.resolve(&block);
        bool drawn = false;
        // The scan covers the lower left part and stays 10 columns from the left and 4 rows from
        // the bottom, so that the card's border cannot pass for text.
        for (int y = shot.height() / 2; y < shot.height() - 4 && !drawn; ++y)
            for (int x = 10; x < shot.width() / 2 && !drawn; ++x)
                drawn = shot.pixelColor(x, y) != background;
        QVERIFY(drawn);
    }

    // A paint of part of a tall block draws there what a paint of the whole draws.
    void aPartlyExposedBlockPaintsAsTheWhole_data()
    {
        QTest::addColumn<QRect>("exposed");
        QTest::newRow("header") << QRect(0, 0, 300, 40);
        QTest::newRow("inside a top corner") << QRect(0, 0, 30, 7);
        QTest::newRow("middle") << QRect(0, 600, 300, 200);
        // Reaches past the end of the block on purpose; the test clips it to the block's own
        // rectangle.
        QTest::newRow("bottom") << QRect(0, 1500, 300, 2000);
    }

    void aPartlyExposedBlockPaintsAsTheWhole()
    {
        QFETCH(QRect, exposed);
        QString code;
        // One arg() call replaces both %1 markers, so i = 7 gives "const value7 = compute(7); //
        // keep". The 120 lines make the block tall enough for the exposed rectangles.
        for (int i = 0; i < 120; ++i)
            code += u"const value%1 = compute(%1); // keep\n"_s.arg(i);
        CodeBlock block(code, u"js"_s);
        block.resize(300, block.sizeHint().height());
        // Guards the "bottom" row, which starts at y = 1500 and would be clipped to nothing in a
        // shorter block.
        QVERIFY(block.height() > 1500);
        QImage whole(block.size(), QImage::Format_ARGB32_Premultiplied);
        // Both images start in the same loud colour, so a pixel the block leaves unpainted is
        // recognisable.
        whole.fill(Qt::magenta);
        block.render(&whole);
        const QRect shown = exposed & block.rect();
        QImage part(block.size(), QImage::Format_ARGB32_Premultiplied);
        part.fill(Qt::magenta);
        // The region's top left corner is drawn at the target offset, so passing shown.topLeft()
        // puts each pixel at the coordinates it has in the whole image. Without it the strip would
        // land at the origin.
        block.render(&part, shown.topLeft(), QRegion(shown));
        for (int y = 0; y < part.height(); ++y) {
            for (int x = 0; x < part.width(); ++x) {
                // Outside the exposed part the fill must be untouched, which also catches painting
                // beyond the requested region.
                const QRgb expected = shown.contains(QPoint(x, y)) ? whole.pixel(x, y) : QColor(Qt::magenta).rgb();
                if (part.pixel(x, y) != expected)
                    QFAIL(qPrintable(u"pixel %1,%2 differs"_s.arg(x).arg(y)));
            }
        }
    }

    // Header hints are shared between blocks by text and font: each must still be its own.
    void headerHintsFollowTheirText()
    {
        // Measures the same text and font with a fresh QLabel, giving a reference that cannot come
        // from hints shared between blocks.
        const auto plainHints = [](const QLabel* label) {
            QLabel plain;
            plain.setTextFormat(Qt::PlainText);
            plain.setFont(label->font());
            plain.setText(label->text());
            return std::pair(plain.sizeHint(), plain.minimumSizeHint());
        };
        CodeBlock shortLabel(u"x"_s, u"js"_s);
        CodeBlock longLabel(u"x"_s, u"js"_s, u"src/some/rather/long/path/to/a/file.ts"_s);
        for (const CodeBlock* block : {&shortLabel, &longLabel}) {
            const auto* label = block->findChild<QLabel*>();
            QVERIFY(label);
            QCOMPARE(std::pair(label->sizeHint(), label->minimumSizeHint()), plainHints(label));
        }
        const auto* label = shortLabel.findChild<QLabel*>();
        const QSize before = label->sizeHint();
        // The same label gets a new text, so a hint kept from "js" would now be too narrow.
        shortLabel.setCode(u"x"_s, u"a-much-longer-language-name"_s);
        QVERIFY(label->sizeHint().width() > before.width());
        QCOMPARE(std::pair(label->sizeHint(), label->minimumSizeHint()), plainHints(label));

        QToolButton* button = shortLabel.copyButton();
        const QSize copyHint = button->sizeHint();
        shortLabel.copy();
        QCOMPARE(button->text(), u"Copied"_s);
        QVERIFY(button->sizeHint().width() > copyHint.width());
        // The other block's button still reads "Copy" and must keep that hint, although the first
        // block's button has just been measured with "Copied".
        QCOMPARE(longLabel.copyButton()->sizeHint(), copyHint);
    }

    void paintsTheCard()
    {
        CodeBlock block(u"a\nb\nc"_s, u"txt"_s);
        block.resize(240, block.sizeHint().height());
        const QImage shot = block.grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        // Takes widget coordinates and scales them to image pixels: at a ratio of 2, (5, 3) reads
        // pixel (10, 6).
        auto at = [&](int x, int y) { return shot.pixelColor(int(x * dpr), int(y * dpr)); };
        // The header on the raised colour, the body on the code background, a one-pixel border.
        QCOMPARE(at(block.width() / 2 + 30, 3), Theme::raised.resolve(&block));
        QCOMPARE(at(block.width() - 5, block.height() - 20), Theme::codeBackground.resolve(&block));
        QCOMPARE(at(block.width() / 2, block.height() - 1), Theme::border.resolve(&block));
    }
};

QM_TEST(CodeBlockTest)
#include "codeblock.moc"
