// The diff view's costs: parsing and first paint of a diff at the row limit, with and
// without a line of a megabyte; one page scroll's paint; parsing a 200 MB diff.
#include "features/changes/DiffText.h"
#include "features/changes/DiffTextView.h"
#include "TestIsolation.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A diff of `rows` rows (hunk headers included) of code-like lines of varied kinds.
QString codeDiff(int rows, qsizetype hugeLine = 0)
{
    QString diff = u"diff --git a/src/app.ts b/src/app.ts\n--- a/src/app.ts\n+++ b/src/app.ts\n"_s;
    int made = 0;
    int line = 1;
    // A full hunk is 41 rows, its header and 40 lines, so 6000 rows make 146 full hunks and a last
    // one of 14.
    while (made < rows) {
        diff += u"@@ -%1,40 +%1,40 @@ export function handler(request: Request)\n"_s.arg(line);
        ++made;
        for (int i = 0; i < 40 && made < rows; ++i, ++made, ++line) {
            // Each run of seven lines holds one removed line followed by one added line; a full
            // hunk has six such pairs and 28 context lines.
            const QChar sign = i % 7 == 3 ? u'-' : i % 7 == 4 ? u'+' : u' ';
            diff += sign + u"\tconst value%1 = await fetchSomething(request.url, { retries: %2, timeout: 3000 });\n"_s
                               .arg(line)
                               .arg(i);
        }
    }
    if (hugeLine > 0) {
        // The search finds an added line past the middle; the + 1 steps over the line feed, so the
        // huge line goes in as a whole row before it and splits none.
        const qsizetype middle = diff.indexOf(u"\n+"_s, diff.size() / 2) + 1;
        diff.insert(middle, u'+' + QString(hugeLine, u'x') + u'\n');
    }
    return diff;
}

// Renders the viewport alone, without scroll bars, and at once, so the cost falls inside the
// caller's measurement instead of a later paint event.
QImage paint(DiffTextView& view)
{
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&image);
    return image;
}

} // namespace

// Qt Test runs each slot once per row of its _data companion, or once if it has none. QBENCHMARK
// may repeat its body many times, so a view's state carries over from one repeat to the next, and
// whatever stands outside the body is not measured.
class DiffViewBench : public QObject {
    Q_OBJECT

private slots:
    void parseAtTheRowLimit()
    {
        // 6000 rows are more than the parser returns; the check for 5002 shows that it stopped at
        // its limit.
        const QString diff = codeDiff(6000);
        QBENCHMARK {
            const QList<DiffText::Row> rows = DiffText::parse(diff);
            QCOMPARE(rows.size(), 5002);
        }
    }

    void parseAndFirstPaint_data()
    {
        QTest::addColumn<qsizetype>("hugeLine");
        QTest::addColumn<bool>("split");
        QTest::newRow("5002 rows, unified") << qsizetype(0) << false;
        QTest::newRow("5002 rows with a 1 MB line, unified") << qsizetype(1 << 20) << false;
        QTest::newRow("5002 rows, split") << qsizetype(0) << true;
        QTest::newRow("5002 rows with a 1 MB line, split") << qsizetype(1 << 20) << true;
    }

    void parseAndFirstPaint()
    {
        QFETCH(qsizetype, hugeLine);
        QFETCH(bool, split);
        const QString diff = codeDiff(6000, hugeLine);
        DiffTextView view;
        view.resize(520, 760);
        view.setSplit(split);
        view.show();
        // Showing the window may paint it too; waiting here keeps that out of the figures.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        int round = 0;
        QBENCHMARK {
            // Another text each round, so that nothing is kept from the round before.
            view.setDiff(round++ % 2 ? diff : diff + u' ', u"src/app.ts"_s);
            paint(view);
        }
        // The space added in alternate rounds comes after row 6000, past the rows kept, so both
        // texts give the same count. The huge line sits near row 3000 and is among them.
        QCOMPARE(view.rows().size(), 5002);
    }

    void pageScrollPaint_data()
    {
        QTest::addColumn<bool>("split");
        QTest::addColumn<bool>("sideways");
        QTest::newRow("unified") << false << false;
        QTest::newRow("split") << true << false;
        QTest::newRow("unified, in the middle of a 1 MB line") << false << true;
    }

    void pageScrollPaint()
    {
        QFETCH(bool, split);
        QFETCH(bool, sideways);
        DiffTextView view;
        view.resize(520, 760);
        view.setSplit(split);
        // The diff is set before the measurement, so its parsing does not count towards a scroll.
        view.setDiff(codeDiff(6000, sideways ? 1 << 20 : 0), u"src/app.ts"_s);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QScrollBar* bar = view.verticalScrollBar();
        if (sideways) {
            view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum() / 2);
            // Starts ten pages above the middle: with a maximum of 4960 and a page of 40, at 2480
            // - 400 = 2080.
            bar->setValue(bar->maximum() / 2 - bar->pageStep() * 10);
        }
        // A step that would reach the maximum goes back to the top. Otherwise the bar would stay
        // clamped at its end and further repeats would paint one unchanged page.
        QBENCHMARK {
            bar->setValue(bar->value() + bar->pageStep() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
            paint(view);
        }
    }

    void parseTwoHundredMegabytes_data()
    {
        QTest::addColumn<qsizetype>("lineLength");
        QTest::newRow("short lines: stops at the row limit") << qsizetype(100);
        QTest::newRow("lines of 1 MB: reads everything") << qsizetype(1 << 20);
    }

    void parseTwoHundredMegabytes()
    {
        QFETCH(qsizetype, lineLength);
        const qsizetype total = qsizetype(200) << 20;
        QString diff = u"@@ -1 +1 @@\n"_s;
        // The loop stops at the first size not below the total, so it overshoots by less than one
        // line; this reserve spares the text from being moved while it grows.
        diff.reserve(total + lineLength + 2);
        // The sign and the line feed make up the other two characters, so a length of 100 means 98
        // times y. The total then takes 2,097,152 short lines, or 200 of the long ones.
        const QString line = u'+' + QString(lineLength - 2, u'y') + u'\n';
        while (diff.size() < total)
            diff += line;
        QBENCHMARK {
            const QList<DiffText::Row> rows = DiffText::parse(diff);
            QVERIFY(!rows.isEmpty());
        }
    }
};

int main(int argc, char** argv)
{
    // The isolation and the platform default must be in place before QApplication is constructed,
    // hence a main of its own.
    TestIsolation::enter();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DiffViewBench bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "diffview.moc"
