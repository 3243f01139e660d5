#include "TestRegistry.h"

#include "EventWait.h"
#include "GapMeter.h"

#include "features/preview/FilePreview.h"
#include "features/preview/PdfPages.h"
#include "features/preview/PdfPagesView.h"
#include "features/preview/QuickLookPreview.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A PDF of the numbered objects given, with a correct cross-reference table.
QByteArray pdf(const QList<QByteArray>& objects)
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Two pages: a wide one whose upper half is red, and a blank square one.
QByteArray goodPdf()
{
    const QByteArray content = "1 0 0 rg 0 50 200 50 re f";
    return pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
                "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"});
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// PDF files are drawn by the helper process; whatever a file does to the PDF library, the
// GUI thread goes on and the preview ends on the pages or on the card.
class PdfTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void aGoodPdfShowsItsPages()
    {
        const QString path = dir.filePath(u"good.pdf"_s);
        write(path, goodPdf());
        FilePreview preview(path);
        QVERIFY(EventWait::until([&] { return preview.rendering().has_value(); }, 30000));
        QCOMPARE(*preview.rendering(), FileReading::Rendering::pdf);
        auto* view = qobject_cast<PdfPagesView*>(preview.content());
        QVERIFY(view);
        QCOMPARE(view->pageCount(), 2);

        // The pages themselves, at the helper's width and each page's shape.
        const QList<QImage> pages = QCoro::waitFor(PdfPages::render(path));
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages[0].size(), QSize(PdfPages::pageWidth, PdfPages::pageWidth / 2));
        QCOMPARE(pages[1].size(), QSize(PdfPages::pageWidth, PdfPages::pageWidth));
        QCOMPARE(QColor(pages[0].pixel(PdfPages::pageWidth / 2, PdfPages::pageWidth / 8)), QColor(Qt::red));
        QCOMPARE(QColor(pages[0].pixel(PdfPages::pageWidth / 2, PdfPages::pageWidth * 3 / 8)), QColor(Qt::white));
    }

    void aBadPdfShowsTheCardInTime_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("a page tree among its own kids")
            << pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"});
        QTest::newRow("truncated") << goodPdf().first(goodPdf().size() * 2 / 3);
        QTest::newRow("not a PDF") << QByteArray("%PDF-1.4\n");
    }

    void aBadPdfShowsTheCardInTime()
    {
        QFETCH(QByteArray, bytes);
        const QString path = dir.filePath(u"bad.pdf"_s);
        write(path, bytes);
        QElapsedTimer clock;
        clock.start();
        GapMeter gaps;
        FilePreview preview(path);
        QVERIFY(EventWait::until([&] { return preview.rendering().has_value(); }, PdfPages::timeLimitMs + 5000));
        QVERIFY(clock.elapsed() < PdfPages::timeLimitMs + 5000);
        QVERIFY2(gaps.longest() < 100, qPrintable(u"the GUI thread worked %1 ms without a break (%2 ms by the clock)"_s.arg(gaps.longest()).arg(gaps.longestWall())));
        QCOMPARE(*preview.rendering(), FileReading::Rendering::card);
        auto* card = qobject_cast<QuickLookPreview*>(preview.content());
        QVERIFY(card);
        QVERIFY(card->openButton());
    }
};

QM_TEST(PdfTest)
#include "pdf.moc"
