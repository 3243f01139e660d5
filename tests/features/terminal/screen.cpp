/*
 * Feeds bytes with escape sequences to a terminal screen that has no window and no process, then
 * reads back cells, rows, styled runs and scrollback. Each test builds its own screen through the
 * helper, which gives it a known palette, so expected colours can be named by index. Writing takes
 * effect at once: the checks follow each write directly, without an event loop. Cells are looked
 * at for columns and raw attributes, lines for text and runs, and color() turns a stored colour
 * into the one to be drawn.
 */
#include "TestRegistry.h"

#include "features/terminal/TerminalScreen.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// All sixteen colours differ in each channel, so a mixed-up index cannot pass by chance: entry 1
// is (10, 101, 199) and entry 9 is (90, 109, 191).
const std::array<QColor, 16> ansi = [] {
    std::array<QColor, 16> colors;
    for (int i = 0; i < 16; ++i)
        colors[size_t(i)] = QColor(i * 10, 100 + i, 200 - i);
    return colors;
}();

// The two colours before the palette are the default foreground and background, which the tests
// expect for text without a colour of its own.
std::unique_ptr<TerminalScreen> screen(int rows = 24, int cols = 80)
{
    auto s = std::make_unique<TerminalScreen>(rows, cols);
    s->setPalette(QColor(0xE6, 0xE6, 0xE6), QColor(0x05, 0x08, 0x13), ansi);
    return s;
}

} // namespace

class TerminalScreenTest : public QObject {
    Q_OBJECT

private slots:
    void colors_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("foreground");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("default") << QByteArray("x") << true << QColor(0xE6, 0xE6, 0xE6);
        QTest::newRow("default background") << QByteArray("x") << false << QColor(0x05, 0x08, 0x13);
        QTest::newRow("SGR 31") << QByteArray("\x1b[31mx") << true << ansi[1];
        // Codes 90 to 97 are the bright half of the palette: 94 is 8 + 4 = 12.
        QTest::newRow("SGR 94") << QByteArray("\x1b[94mx") << true << ansi[12];
        QTest::newRow("SGR 42") << QByteArray("\x1b[42mx") << false << ansi[2];
        // Bold moves a basic colour to its bright partner, so green, 2, becomes 10.
        QTest::newRow("bold brightens") << QByteArray("\x1b[1;32mx") << true << ansi[10];
        QTest::newRow("38;5;3 is the palette's") << QByteArray("\x1b[38;5;3mx") << true << ansi[3];
        // The cube starts at 16 and counts 36 for each step of red: 196 = 16 + 36 × 5, full red
        // with no green or blue.
        QTest::newRow("38;5;196 from the cube") << QByteArray("\x1b[38;5;196mx") << true << QColor(255, 0, 0);
        // The greys start at 232, so 244 is step 12. libvterm spreads its 24 greys from 0 to 255,
        // and 12 × 255 / 23 is about 133, or 0x85; xterm's own table would give 0x80.
        QTest::newRow("38;5;244 a grey") << QByteArray("\x1b[38;5;244mx") << true << QColor(0x85, 0x85, 0x85);
        QTest::newRow("38;2 true colour") << QByteArray("\x1b[38;2;1;2;3mx") << true << QColor(1, 2, 3);
        QTest::newRow("48;2 true background") << QByteArray("\x1b[48;2;250;128;7mx") << false << QColor(250, 128, 7);
        QTest::newRow("reset by SGR 0") << QByteArray("\x1b[31m\x1b[0mx") << true << QColor(0xE6, 0xE6, 0xE6);
    }

    void colors()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, foreground);
        QFETCH(QColor, expected);
        auto s = screen();
        s->write(input);
        const VTermScreenCell cell = s->cell(0, 0);
        QCOMPARE(s->color(foreground ? cell.fg : cell.bg, foreground), expected);
    }

    void attributesBecomeRuns()
    {
        auto s = screen();
        // The 1 and the 3 add up, so c is bold and italic. From d on, each sequence starts with 0,
        // which clears what came before.
        s->write("a\x1b[1mb\x1b[3mc\x1b[0;4md\x1b[0;9me\x1b[0;7mf\x1b[0mg");
        const TerminalLine line = s->screenLine(0);
        QCOMPARE(line.text, u"abcdefg"_s);
        const QList<quint8> expected = {0,
                                        TerminalLine::bold,
                                        TerminalLine::bold | TerminalLine::italic,
                                        TerminalLine::underline,
                                        TerminalLine::strike,
                                        TerminalLine::reverse,
                                        0};
        // A run begins where the attributes change. Here they change at each letter, so run i
        // starts at column i.
        QCOMPARE(line.runs.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(line.runs[i].column, quint16(i));
            QCOMPARE(line.runs[i].flags, expected[i]);
        }
    }

    void wideAndCombiningCharactersKeepTheirColumns()
    {
        auto s = screen();
        // The columns are a at 0, 漢 at 1 and 2, b at 3, e with its accent at 4 and x at 5. The
        // accent shares the cell of its base letter and takes no column.
        s->write(u"a漢b" u"e\u0301" u"x"_s.toUtf8());
        QCOMPARE(s->cell(0, 1).width, char(2));
        QCOMPARE(s->cell(0, 3).chars[0], uint32_t(u'b'));
        QCOMPARE(s->cell(0, 4).chars[0], uint32_t(u'e'));
        QCOMPARE(s->cell(0, 4).chars[1], uint32_t(0x0301));
        QCOMPARE(s->cell(0, 5).chars[0], uint32_t(u'x'));
        const TerminalLine line = s->screenLine(0);
        QCOMPARE(line.text, u"a漢be\u0301x"_s);
        // Text length and width are both 6 here only because the wide character's extra column
        // makes up for the accent, which has none. Columns must not be used as indexes into the
        // text.
        QCOMPARE(line.width(), 6);
        // textOf takes columns and leaves the end out: 1 to 3 covers both halves of the wide
        // character, and 3 to 5 gives b and the accented e.
        QCOMPARE(line.textOf(1, 3), u"漢"_s);
        QCOMPARE(line.textOf(3, 5), u"be\u0301"_s);
        QCOMPARE(s->cursor().col, 6);
    }

    void alternateScreenComesAndGoes()
    {
        auto s = screen(5, 20);
        s->write("primary\r\n");
        // Mode 1049 switches to a cleared alternate screen, and its reset below brings the primary
        // one back with its text.
        s->write("\x1b[?1049h");
        QVERIFY(s->altScreen());
        QCOMPARE(s->rowText(0), QString());
        // Scrolling the alternate screen keeps nothing.
        for (int i = 0; i < 20; ++i)
            s->write("full\r\n");
        QCOMPARE(s->scrollbackCount(), 0);
        s->write("\x1b[?1049l");
        QVERIFY(!s->altScreen());
        QCOMPARE(s->rowText(0), u"primary"_s);
    }

    void scrollbackKeepsTheNewestTenThousand()
    {
        // Each line ends in a line break, so the cursor's empty row takes one of the 24 and 23
        // lines stay visible, 11978 to 12000.
        auto s = screen(24, 80);
        QByteArray input;
        for (int i = 1; i <= 12000; ++i)
            input += "\x1b[3" + QByteArray::number(i % 8) + "mline " + QByteArray::number(i) + "\x1b[0m\r\n";
        s->write(input);
        QCOMPARE(s->scrollbackCount(), TerminalScreen::scrollbackLimit);
        // The screen shows lines up to 12000 with the cursor on an empty row below.
        QCOMPARE(s->rowText(22), u"line 12000"_s);
        // Skips the five characters of "line " to read the number. The top row is 11978, so the
        // newest line in scrollback is 11977 and the oldest of the 10000 kept is 1978.
        const int newest = s->rowText(0).mid(5).toInt() - 1;
        QCOMPARE(s->scrollbackLine(s->scrollbackCount() - 1).text, u"line "_s + QString::number(newest));
        QCOMPARE(s->scrollbackLine(0).text, u"line "_s + QString::number(newest - 9999));
        // Counts all lines that ever scrolled off, including those dropped at the limit, so it
        // goes on growing when scrollbackCount() no longer does.
        QCOMPARE(s->firstScreenLine(), qint64(newest));
        const TerminalLine& last = s->scrollbackLine(s->scrollbackCount() - 1);
        // The whole line has one colour, so it is one run; the unused cells to its right add none.
        QCOMPARE(last.runs.size(), 1);
        QCOMPARE(s->color(last.runs[0].fg, true), ansi[size_t(newest % 8)]);
    }

    // Megabytes in one write, with colours and characters of several bytes falling across
    // wherever the input is cut up on its way in.
    void aLargeWriteArrivesWhole()
    {
        auto s = screen(24, 80);
        QByteArray input;
        int count = 0;
        // Line n has n % 7 letters in front and colour n % 8, so line lengths keep shifting and
        // its content can be worked out from its number alone.
        while (input.size() < 4 * 1024 * 1024) {
            ++count;
            input += QByteArray(count % 7, 'a') + "\x1b[3" + QByteArray::number(count % 8) + "m"
                     + u"漢字"_s.toUtf8() + QByteArray::number(count) + "\x1b[0m\r\n";
        }
        s->write(input);
        QCOMPARE(s->scrollbackCount(), TerminalScreen::scrollbackLimit);
        for (int i = 0; i < s->scrollbackCount(); ++i) {
            // The screen holds the last 23 lines, so the newest one in scrollback is count - 23,
            // which is what the last index gives. The index 0 lies scrollbackCount() - 1 lines
            // before it.
            const int n = count - 23 - s->scrollbackCount() + i + 1;
            const TerminalLine& line = s->scrollbackLine(i);
            QCOMPARE(line.text, QString(n % 7, u'a') + u"漢字"_s + QString::number(n));
            // The letters in front are written before the colour is set and may form a run of
            // their own, so the coloured part is the last run.
            QCOMPARE(s->color(line.runs.last().fg, true), ansi[size_t(n % 8)]);
        }
        QCOMPARE(s->rowText(22), QString(count % 7, u'a') + u"漢字"_s + QString::number(count));
    }

    void growingTakesLinesBackFromScrollback()
    {
        auto s = screen(4, 10);
        // Six lines with no line break at the end fill the 4 rows and push 2 into scrollback. The
        // wide character stands at columns 4 and 5, after "red" and a space.
        s->write(u"\x1b[31mred\x1b[0m 漢\r\nplain\r\nthree\r\nfour\r\nfive\r\nsix"_s.toUtf8());
        QCOMPARE(s->scrollbackCount(), 2);
        s->resize(6, 10);
        QCOMPARE(s->scrollbackCount(), 0);
        // Lines taken back no longer count as scrolled off, so the number of the first screen line
        // falls from 2 to 0.
        QCOMPARE(s->firstScreenLine(), qint64(0));
        QCOMPARE(s->rowText(0), u"red 漢"_s);
        QCOMPARE(s->rowText(1), u"plain"_s);
        QCOMPARE(s->rowText(5), u"six"_s);
        QCOMPARE(s->color(s->cell(0, 0).fg, true), ansi[1]);
        QCOMPARE(s->cell(0, 4).width, char(2));
        QCOMPARE(s->color(s->cell(0, 4).fg, true), QColor(0xE6, 0xE6, 0xE6));
    }

    void repliesGoBackToTheProgram_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("reply");
        // The reply counts from 1: after "ab" the cursor is in row 0, column 2, which is reported
        // as 1;3.
        QTest::newRow("cursor position") << QByteArray("ab\x1b[6n") << QByteArray("\x1b[1;3R");
        QTest::newRow("device status") << QByteArray("\x1b[5n") << QByteArray("\x1b[0n");
    }

    void repliesGoBackToTheProgram()
    {
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, reply);
        auto s = screen();
        QByteArray sent;
        // Must be set before the write, because the reply is produced while the query is being
        // read.
        s->setOutput([&sent](const char* bytes, size_t length) { sent.append(bytes, qsizetype(length)); });
        s->write(query);
        QCOMPARE(sent, reply);
    }

    // SGR 2 marks cells faint, however the output is cut up on its way in; the numbers that
    // follow a colour's 38, 48 or 58 are not attributes.
    void faint_data()
    {
        QTest::addColumn<QByteArrayList>("writes");
        QTest::addColumn<QString>("expected"); // per cell: f faint, n not
        QTest::addColumn<QColor>("firstColor");
        const QColor plain(0xE6, 0xE6, 0xE6);
        QTest::newRow("SGR 2") << QByteArrayList{"\x1b[2mab"} << u"ff"_s << plain;
        // Faint and bold hold together here: the cell is marked faint, and bold still brightens
        // red from 1 to 9.
        QTest::newRow("with bold and a colour") << QByteArrayList{"\x1b[1;2;31ma"} << u"f"_s << ansi[9];
        QTest::newRow("22 ends it") << QByteArrayList{"\x1b[2ma\x1b[22mb"} << u"fn"_s << plain;
        // A sequence without a number counts as 0, a full reset.
        QTest::newRow("0 ends it") << QByteArrayList{"\x1b[2ma\x1b[mb"} << u"fn"_s << plain;
        QTest::newRow("palette colour 2") << QByteArrayList{"\x1b[38;5;2ma"} << u"n"_s << ansi[2];
        QTest::newRow("true colour of twos") << QByteArrayList{"\x1b[38;2;2;2;2ma"} << u"n"_s << QColor(2, 2, 2);
        // The background colour takes the five numbers 48;2;1;2;3. The 2 after them is faint, and
        // the last 2 is again a palette index.
        QTest::newRow("true colour, then faint") << QByteArrayList{"\x1b[48;2;1;2;3;2;38;5;2ma"} << u"f"_s << ansi[2];
        QTest::newRow("cut after the escape") << QByteArrayList{"x\x1b", "[2ma"} << u"nf"_s << plain;
        QTest::newRow("cut in the parameters") << QByteArrayList{"x\x1b[", "2", "ma"} << u"nf"_s << plain;
        // These sequences contain a 2 but do not end in m, so they are not attributes. Erasing the
        // line blanks the x but leaves the cursor in column 1, so the expected text still covers
        // two cells.
        QTest::newRow("other sequences pass") << QByteArrayList{"\x1b[2J\x1b[1;1Hx\x1b[2Ka"} << u"nn"_s << plain;
    }

    void faint()
    {
        QFETCH(QByteArrayList, writes);
        QFETCH(QString, expected);
        QFETCH(QColor, firstColor);
        auto s = screen();
        for (const QByteArray& bytes : writes)
            s->write(bytes);
        const TerminalLine line = s->screenLine(0);
        QString actual;
        for (int col = 0; col < line.width(); ++col)
            actual += (line.runs[line.runAt(col)].flags & TerminalLine::faint) ? u'f' : u'n';
        QCOMPARE(actual, expected);
        QCOMPARE(s->color(s->cell(0, 0).fg, true), firstColor);
    }

    void faintLinesKeepItInScrollback()
    {
        auto s = screen(3, 20);
        // Four lines on 3 rows push out just the first. Its faint word covers columns 0 to 4, and
        // column 7 lies inside "plain".
        s->write("\x1b[2mfaint\x1b[0m plain\r\n2\r\n3\r\n4");
        QCOMPARE(s->scrollbackCount(), 1);
        const TerminalLine& kept = s->scrollbackLine(0);
        QVERIFY(kept.runs[kept.runAt(0)].flags & TerminalLine::faint);
        QVERIFY(!(kept.runs[kept.runAt(7)].flags & TerminalLine::faint));
        s->resize(4, 20);
        QCOMPARE(s->rowText(0), u"faint plain"_s);
        // On the screen itself the mark is carried in the cell's font attribute, so a line coming
        // back from scrollback must have it set again, and only on its faint cells.
        QCOMPARE(int(s->cell(0, 0).attrs.font), TerminalFaint::font);
        QCOMPARE(int(s->cell(0, 7).attrs.font), 0);
    }

    void restyleRecoloursWhatIsAlreadyShown()
    {
        auto s = screen();
        s->write("\x1b[32mgreen\x1b[0m plain");
        std::array<QColor, 16> light = ansi;
        light[2] = QColor(1, 1, 1);
        // Nothing is written after this call, so the new colours have to reach text that is
        // already in the cells, both palette and default ones.
        s->setPalette(QColor(0x1F, 0x1F, 0x1F), QColor(0xFA, 0xFB, 0xFC), light);
        QCOMPARE(s->color(s->cell(0, 0).fg, true), QColor(1, 1, 1));
        QCOMPARE(s->color(s->cell(0, 7).fg, true), QColor(0x1F, 0x1F, 0x1F));
        QCOMPARE(s->color(s->cell(0, 7).bg, false), QColor(0xFA, 0xFB, 0xFC));
    }
};

QM_TEST(TerminalScreenTest)
#include "screen.moc"
