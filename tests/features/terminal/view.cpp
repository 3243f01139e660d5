#include "TestRegistry.h"

#include "Sent.h"

#include "features/terminal/TerminalView.h"
#include "shared/theme/Fonts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

void wheel(TerminalView& view, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF at(20, 20);
    QWheelEvent event(at, view.mapToGlobal(at), QPoint(), QPoint(0, notches * 120), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &event);
}

// One step of a touchpad: a fraction of a notch, in pixels or in eighths of a degree.
void touchpadStep(TerminalView& view, QPoint pixels, QPoint angle)
{
    const QPointF at(20, 20);
    QWheelEvent event(at, view.mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
    QCoreApplication::sendEvent(&view, &event);
}

QByteArray numberedLines(int count)
{
    QByteArray text;
    for (int i = 1; i <= count; ++i)
        text += "line " + QByteArray::number(i) + "\r\n";
    return text;
}

// The centre of a cell, in the view's coordinates.
QPoint cellCentre(const TerminalView& view, int row, int col) { return view.cellRect(row, col).center().toPoint(); }

} // namespace

class TerminalViewTest : public QObject {
    Q_OBJECT

private slots:
    void scrollsBackAndTypingReturns()
    {
        TerminalView view;
        view.resize(640, 240);
        view.screen().write(numberedLines(100));
        const int rows = view.screen().rows();
        wheel(view, 1);
        QCOMPARE(view.scrollOffset(), 3);
        QTest::keyClick(&view, Qt::Key_PageUp, Qt::ShiftModifier);
        QCOMPARE(view.scrollOffset(), 3 + rows - 1);
        // New output keeps the scrolled-back text in place.
        view.screen().write(numberedLines(2));
        QCOMPARE(view.scrollOffset(), 3 + rows - 1 + 2);
        QTest::keyClick(&view, Qt::Key_PageDown, Qt::ShiftModifier);
        QCOMPARE(view.scrollOffset(), 3 + 2);
        Sent sent(view);
        QTest::keyClick(&view, Qt::Key_X);
        QCOMPARE(sent.bytes, QByteArray("x"));
        QCOMPARE(view.scrollOffset(), 0);
    }

    void theWheelOnTheAlternateScreenSendsArrows()
    {
        TerminalView view;
        view.screen().write(numberedLines(100) + "\x1b[?1049h");
        Sent sent(view);
        wheel(view, 1);
        QCOMPARE(sent.bytes, QByteArray("\x1b[A\x1b[A\x1b[A"));
        QCOMPARE(view.scrollOffset(), 0);
    }

    // Steps smaller than a notch add up to whole lines, whichever way they are measured.
    void touchpadStepsAddUp_data()
    {
        QTest::addColumn<QList<int>>("steps"); // signed, in the unit below
        QTest::addColumn<bool>("inPixels");    // else eighths of a degree (120 a notch of 3 lines)
        QTest::addColumn<QByteArray>("mode");  // written first: the alternate screen, mouse reports
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("sent");
        // Five fifths of a notch are a notch.
        QTest::newRow("angle") << QList<int>{24, 24, 24, 24, 24} << false << QByteArray() << 3 << QByteArray();
        // Half a line at a time (cell heights are filled in below: -1 is half a cell).
        QTest::newRow("pixels") << QList<int>{-1, -1, -1, -1, -1} << true << QByteArray() << 2 << QByteArray();
        // Turning back forgets the unfinished line of the other way.
        QTest::newRow("turning back") << QList<int>{30, -10, 30} << false << QByteArray() << 0
                                      << QByteArray();
        QTest::newRow("alternate screen") << QList<int>{40, 40, 40, 40} << false << QByteArray("\x1b[?1049h") << 0
                                          << QByteArray("\x1b[A\x1b[A\x1b[A\x1b[A");
        // A program reading the mouse gets a wheel button for each notch's worth, not each step.
        QTest::newRow("mouse reports") << QList<int>{24, 24, 24, 24, 24, 24} << false << QByteArray("\x1b[?1000h") << 0
                                       << QByteArray("\x1b[M`\"!");
    }

    void touchpadStepsAddUp()
    {
        QFETCH(QList<int>, steps);
        QFETCH(bool, inPixels);
        QFETCH(QByteArray, mode);
        QFETCH(int, offset);
        QFETCH(QByteArray, sent);
        TerminalView view;
        view.resize(640, 240);
        view.screen().write(numberedLines(100) + mode);
        Sent out(view);
        const int halfCell = view.cellRect(0, 0).toRect().height() / 2;
        for (int step : steps) {
            if (inPixels)
                touchpadStep(view, QPoint(0, step == -1 ? halfCell + 1 : step), QPoint(0, 1));
            else
                touchpadStep(view, QPoint(), QPoint(0, step));
        }
        QCOMPARE(view.scrollOffset(), offset);
        QCOMPARE(out.bytes, sent);
    }

    void mouseReportingUnlessShift()
    {
        TerminalView view;
        view.resize(640, 240);
        view.screen().write("hello world\x1b[?1000h");
        Sent sent(view);
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, cellCentre(view, 0, 2));
        // Press and release of button 1 at column 3, row 1 (one-based, offset by 32).
        QCOMPARE(sent.bytes, QByteArray("\x1b[M #!\x1b[M##!"));
        sent.bytes.clear();
        QTest::mouseDClick(&view, Qt::LeftButton, Qt::ShiftModifier, cellCentre(view, 0, 8));
        QCOMPARE(sent.bytes, QByteArray());
        QCOMPARE(view.selectedText(), u"world"_s);
    }

    void selectsByDragWordAndLine()
    {
        TerminalView view;
        view.resize(640, 240);
        view.screen().write("first line\r\nsecond  path/to-file.txt end\r\n");
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, cellCentre(view, 0, 6) - QPoint(3, 0));
        QTest::mouseMove(&view, cellCentre(view, 1, 6) - QPoint(3, 0));
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, cellCentre(view, 1, 6) - QPoint(3, 0));
        QCOMPARE(view.selectedText(), u"line\nsecond"_s);

        QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, cellCentre(view, 1, 12));
        QCOMPARE(view.selectedText(), u"path/to-file.txt"_s);
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, cellCentre(view, 1, 12));
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, cellCentre(view, 1, 12));
        QCOMPARE(view.selectedText(), u"second  path/to-file.txt end"_s);
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, cellCentre(view, 1, 12));

        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard->supportsSelection())
            QCOMPARE(clipboard->text(QClipboard::Selection), view.selectedText());
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(clipboard->text(), u"second  path/to-file.txt end"_s);
    }

    // Spinners and check marks often come from a fallback font of another width; what
    // follows them on the row must still sit on its cells.
    void charactersFromAFallbackFontKeepTheGrid_data()
    {
        QTest::addColumn<QString>("lead");
        QTest::newRow("braille spinner") << u"\u280B"_s;
        QTest::newRow("heavy check mark") << u"\u2714"_s;
        QTest::newRow("record button") << u"\u23FA"_s;
    }

    void charactersFromAFallbackFontKeepTheGrid()
    {
        QFETCH(QString, lead);
        TerminalView view;
        view.resize(320, 120);
        view.setTerminalFont(Fonts::mono(12.5));
        view.setColors(Qt::white, Qt::black, Qt::cyan, QColor(0, 255, 255, 77));
        view.screen().write((lead + u"ABCDEFGH\r\n ABCDEFGH"_s).toUtf8());
        const QImage image = view.grab().toImage();
        const QRectF first = view.cellRect(0, 1);
        const int left = int(std::ceil(first.left()));
        const int right = int(view.cellRect(0, 9).left());
        const int top = int(first.top());
        const int height = int(first.height());
        QCOMPARE(image.copy(left, top, right - left, height), image.copy(left, top + height, right - left, height));
    }

    // The grid keeps an even margin of background on every side, and sizes itself inside it.
    void gridSitsInsideAnEvenMargin()
    {
        TerminalView view;
        view.setTerminalFont(Fonts::mono(12.5));
        view.setColors(Qt::white, Qt::black, Qt::cyan, QColor(0, 255, 255, 77));
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QSizeF cell = view.cellSize();
        const int margin = TerminalView::padding;
        QCOMPARE(margin, 8);
        QCOMPARE(view.screen().cols(), int((400 - 2 * margin) / cell.width()));
        QCOMPARE(view.screen().rows(), int((300 - 2 * margin) / cell.height()));
        const int lastRow = view.screen().rows();
        const int lastCol = view.screen().cols();
        view.screen().write(u"█\x1b[%1;%2H█\x1b[1;2H"_s.arg(lastRow).arg(lastCol).toUtf8());
        const QImage image = view.grab().toImage();
        const QRect last = view.cellRect(lastRow - 1, lastCol - 1).toAlignedRect();
        QCOMPARE(image.pixelColor(margin, margin), QColor(Qt::white));
        QCOMPARE(image.pixelColor(margin - 1, margin - 1), QColor(Qt::black));
        QCOMPARE(image.pixelColor(last.right() - 1, last.bottom() - 1), QColor(Qt::white));
        QVERIFY(400 - last.right() >= margin && 300 - last.bottom() >= margin);
        QVERIFY(400 - last.right() < margin + cell.width() + 1 && 300 - last.bottom() < margin + cell.height() + 1);
    }

    void paintsWhatTheScreenHolds()
    {
        TerminalView view;
        view.resize(320, 120);
        view.setColors(Qt::white, Qt::black, Qt::cyan, QColor(0, 255, 255, 77));
        view.screen().write(u"\x1b[41m  \x1b[0m\x1b[1;3;4;9mstyled\x1b[0m 漢字 e\u0301"_s.toUtf8());
        const QImage image = view.grab().toImage();
        // The red background of the first two cells, and the cursor's hollow box (no focus).
        QCOMPARE(image.pixelColor(view.cellRect(0, 0).topLeft().toPoint() + QPoint(2, 2)), QColor(0xCD, 0x00, 0x00));
        // Faint text is drawn a little over halfway from the background.
        view.screen().write("\r\n\x1b[2m\u2588\x1b[0m\u2588");
        const QImage faint = view.grab().toImage();
        QCOMPARE(faint.pixelColor(view.cellRect(1, 0).center().toPoint()), QColor(140, 140, 140));
        QCOMPARE(faint.pixelColor(view.cellRect(1, 1).center().toPoint()), QColor(Qt::white));
        QVERIFY(image.pixelColor(300, 100) == QColor(Qt::black));
    }
};

QM_TEST(TerminalViewTest)
#include "view.moc"
