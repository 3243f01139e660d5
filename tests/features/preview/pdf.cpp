#include "TestRegistry.h"

#include "EventWait.h"
#include "PdfFile.h"
#include "ProcessScan.h"

#include "features/preview/FilePreview.h"
#include "features/preview/PdfPages.h"
#include "features/preview/PdfPagesView.h"
#include "features/preview/QuickLookPreview.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using PdfFile::pdf;
using PdfFile::stream;

// Two pages: a wide one whose upper half is red, and a blank square one.
QByteArray goodPdf()
{
    return pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
                stream("1 0 0 rg 0 50 200 50 re f"), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"});
}

// Letter pages, page i with a red band across at the i-th of 32 heights from the top.
constexpr int letterBands = 32;
QByteArray letterPdf(int count)
{
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", {}};
    QByteArray kids;
    for (int i = 0; i < count; ++i) {
        const int page = int(objects.size()) + 1;
        kids += QByteArray::number(page) + " 0 R ";
        const QByteArray band = QByteArray::number(792.0 * (letterBands - 1 - i % letterBands) / letterBands) + " 612 "
            + QByteArray::number(792.0 / letterBands);
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + QByteArray::number(page + 1)
                + " 0 R >>"
                << stream("1 0 0 rg 0 " + band + " re f");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>";
    return pdf(objects);
}

// The library loops on it for good: its helper ends only when it is killed.
QByteArray endlessPdf()
{
    return pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"});
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The PDF helpers of this process still running (an ended one waiting to be reaped is
// not), by process id.
QList<qint64> runningHelpers()
{
    QList<qint64> found;
    const QString own = QString::number(::getpid());
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, the rest does not.
        const QString line = QString::fromUtf8(stat.readAll());
        const QStringList rest = line.mid(line.lastIndexOf(u')') + 2).split(u' ');
        if (rest.size() < 2 || rest[0] == u"Z"_s || rest[1] != own)
            continue;
        QFile cmdline(u"/proc/"_s + entry + u"/cmdline"_s);
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(PdfPages::helperArgument))
            found.append(entry.toLongLong());
    }
    return found;
}

// The helper's limit as the system holds it, in bytes; -1 when unlimited or not found.
qint64 addressSpaceLimit(qint64 pid)
{
    QFile limits(u"/proc/%1/limits"_s.arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : limits.readAll().split('\n')) {
        if (line.startsWith("Max address space"))
            return line.mid(26).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Bytes this thread has read from any file or pipe so far.
qint64 bytesReadByThisThread()
{
    QFile io(u"/proc/thread-self/io"_s);
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

struct Collected {
    QList<QImage> pages;
    bool done = false;
};

void collect(PdfPages::Drawing& drawing, Collected& into)
{
    QObject::connect(&drawing, &PdfPages::Drawing::pageDrawn, &drawing,
                     [&into](const QImage& page) { into.pages.append(page); });
    QObject::connect(&drawing, &PdfPages::Drawing::done, &drawing, [&into] { into.done = true; });
}

// The helper drawing `path`, once it runs as the helper (not before its exec), else 0.
pid_t helperDrawing(const QString& path)
{
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const pid_t pid = pid_t(entry.toInt());
        const QString command = pid > 0 ? ProcessScan::commandLine(pid) : QString();
        if (command.contains(QLatin1StringView(PdfPages::helperArgument)) && command.contains(path))
            return pid;
    }
    return 0;
}

} // namespace

// PDF files are drawn by the helper process; whatever a file does to the PDF library, the
// GUI thread goes on and the preview ends on the pages or on the card.
class PdfTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void cleanup()
    {
        // Every test leaves no helper behind for the next to wait on.
        QVERIFY(EventWait::until([] { return runningHelpers().isEmpty(); }, EventWait::defaultTimeoutMs));
    }

    void aGoodPdfShowsItsPages()
    {
        const QString path = dir.filePath(u"good.pdf"_s);
        write(path, goodPdf());
        FilePreview preview(path);
        QVERIFY(EventWait::until([&] { return preview.rendering().has_value(); }, EventWait::defaultTimeoutMs));
        QCOMPARE(*preview.rendering(), FileReading::Rendering::pdf);
        auto* view = qobject_cast<PdfPagesView*>(preview.content());
        QVERIFY(view);
        QVERIFY(EventWait::until([&] { return view->pageCount() == 2; }, EventWait::defaultTimeoutMs));

        // The pages themselves, at the helper's width and each page's shape, ready to be
        // shown at the ratio they were drawn for.
        PdfPages::Drawing drawing(path);
        Collected drawn;
        collect(drawing, drawn);
        QVERIFY(EventWait::until([&] { return drawn.done; }, EventWait::defaultTimeoutMs));
        const QList<QImage>& pages = drawn.pages;
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages[0].size(), QSize(PdfPages::pageWidth, PdfPages::pageWidth / 2));
        QCOMPARE(pages[1].size(), QSize(PdfPages::pageWidth, PdfPages::pageWidth));
        QCOMPARE(QColor(pages[0].pixel(PdfPages::pageWidth / 2, PdfPages::pageWidth / 8)), QColor(Qt::red));
        QCOMPARE(QColor(pages[0].pixel(PdfPages::pageWidth / 2, PdfPages::pageWidth * 3 / 8)), QColor(Qt::white));
        for (const QImage& page : pages)
            QCOMPARE(page.devicePixelRatio(), PdfPages::pixelRatio);
    }

    // A long PDF: the first page is on screen before the others are drawn, the pages come
    // in order up to the pixel budget, and their pixels never pass the GUI thread (it reads
    // only the helper's records, a few bytes a page).
    void pagesComeOneByOneAndNeverThroughTheGuiThread()
    {
        const QString path = dir.filePath(u"long.pdf"_s);
        write(path, letterPdf(30));
        const int letterHeight = qRound(PdfPages::pageWidth * 792.0 / 612);
        const int fitting = int(PdfPages::pixelBudget / (qint64(PdfPages::pageWidth) * letterHeight));
        QVERIFY(fitting < 30);
        const qint64 pageBytes = qint64(PdfPages::pageWidth) * letterHeight * 4;

        const qint64 readBefore = bytesReadByThisThread();
        QVERIFY(readBefore >= 0);
        FilePreview preview(path);
        int pagesWhenShown = -1;
        connect(&preview, &FilePreview::ready, this, [&] {
            if (auto* view = qobject_cast<PdfPagesView*>(preview.content()))
                pagesWhenShown = view->pageCount();
        });
        QVERIFY(EventWait::until([&] { return preview.content() != nullptr; }, EventWait::defaultTimeoutMs));
        auto* view = qobject_cast<PdfPagesView*>(preview.content());
        QVERIFY(view);
        // Nothing else here reads files on this thread while the pages come.
        QVERIFY(EventWait::until([&] { return view->pageCount() == fitting; }, EventWait::defaultTimeoutMs));
        const qint64 readOnGuiThread = bytesReadByThisThread() - readBefore;
        QCOMPARE(pagesWhenShown, 1);
        QVERIFY2(readOnGuiThread < pageBytes,
                 qPrintable(u"the GUI thread read %1 bytes for %2 pages"_s.arg(readOnGuiThread).arg(fitting)));

        PdfPages::Drawing drawing(path);
        Collected drawn;
        collect(drawing, drawn);
        QVERIFY(EventWait::until([&] { return drawn.done; }, EventWait::defaultTimeoutMs));
        QCOMPARE(drawn.pages.size(), fitting);
        const qreal band = qreal(letterHeight) / letterBands;
        for (int i = 0; i < fitting; ++i) {
            const QImage& page = drawn.pages[i];
            QCOMPARE(page.height(), letterHeight);
            QCOMPARE(QColor(page.pixel(PdfPages::pageWidth / 2, int((i + 0.5) * band))), QColor(Qt::red));
            QCOMPARE(QColor(page.pixel(PdfPages::pageWidth / 2, int((i + 1.5) * band))), QColor(Qt::white));
        }
    }

    // The card comes once the helper has ended: by itself for a file it could read as
    // broken, and at the time limit, which the warning names, for one it would draw forever.
    void aBadPdfShowsTheCardInTime_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("endless");
        QTest::newRow("a page tree among its own kids") << endlessPdf() << true;
        QTest::newRow("truncated") << goodPdf().first(goodPdf().size() * 2 / 3) << false;
        QTest::newRow("not a PDF") << QByteArray("%PDF-1.4\n") << false;
    }

    void aBadPdfShowsTheCardInTime()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, endless);
        const QString path = dir.filePath(u"bad.pdf"_s);
        write(path, bytes);
        const QRegularExpression limit(u"not drawn within the time limit"_s);
        if (endless)
            QTest::ignoreMessage(QtWarningMsg, limit);
        else
            QTest::failOnWarning(limit);
        FilePreview preview(path);
        if (endless) {
            // The limit kept is the one set: the helper's limit runs from before its start,
            // and a timer of this thread set for the limit once the helper runs fires after
            // the kill is sent, however late a loaded machine runs either.
            pid_t helper = 0;
            QVERIFY(EventWait::until([&] { return (helper = helperDrawing(path)) > 0; }));
            std::optional<bool> killed;
            QObject context;
            QTimer::singleShot(PdfPages::timeLimitMs + PdfPages::timeLimitMs / 20 + 1, Qt::PreciseTimer, &context,
                               [&] { killed = ProcessScan::signalled(helper, SIGKILL); });
            QVERIFY(EventWait::until([&] { return killed.has_value(); }));
            QVERIFY2(*killed, "the helper outlived its time limit");
        }
        QVERIFY(EventWait::until([&] { return preview.rendering().has_value(); }));
        QCOMPARE(*preview.rendering(), FileReading::Rendering::card);
        auto* card = qobject_cast<QuickLookPreview*>(preview.content());
        QVERIFY(card);
        QVERIFY(card->openButton());
    }

    // A helper lives no longer than its preview, and only one runs at a time however many
    // previews want one: the next starts once the one before has ended. The helper's
    // address space is limited from its start.
    void helpersEndWithTheirPreviewOneAtATime()
    {
        // Each helper here ends by a kill; one that ran into its time limit would say so.
        QTest::failOnWarning(QRegularExpression(u"within the time limit"_s));
        const QString path = dir.filePath(u"endless.pdf"_s);
        write(path, endlessPdf());
        std::vector<std::unique_ptr<FilePreview>> previews;
        QList<qint64> seen;
        bool oneAtATime = true;
        const auto oneRuns = [&] {
            const QList<qint64> running = runningHelpers();
            oneAtATime = oneAtATime && running.size() <= 1;
            if (running.size() == 1 && !seen.contains(running[0]))
                seen.append(running[0]);
            return running.size() == 1 && running[0] == seen.last();
        };
        // The first preview's helper runs before the others are opened (each reads its
        // file on a thread of its own, and the first read done would go first).
        previews.push_back(std::make_unique<FilePreview>(path));
        QVERIFY(EventWait::until(oneRuns, EventWait::defaultTimeoutMs));
        QCOMPARE(addressSpaceLimit(seen.last()), PdfPages::addressSpaceLimit);
        for (int i = 0; i < 2; ++i)
            previews.push_back(std::make_unique<FilePreview>(path));
        // The others wait as long as it runs.
        QTest::qWait(500);
        QVERIFY(oneRuns());
        QCOMPARE(seen.size(), 1);

        // Closing the first preview ends its helper, and the second's starts.
        previews.erase(previews.begin());
        QVERIFY(EventWait::until([&] { return oneRuns() && seen.size() == 2; }, EventWait::defaultTimeoutMs));
        previews.clear();
        QVERIFY(EventWait::until([&] { return runningHelpers().isEmpty(); }, EventWait::defaultTimeoutMs));
        QVERIFY(oneAtATime);
        QCOMPARE(seen.size(), 2);
    }

    // What the helper sends is checked like any input: a record of a page that is not in
    // the pages file, or of no page at all, ends the drawing with the pages before it.
    void aHelperThatSendsNoPagesIsNotBelieved_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("pages");
        // A record of 1200 x 1, with nothing written.
        QTest::newRow("a page not in the file") << QByteArray(R"(printf '\0\0\4\260\0\0\0\1')") << 0;
        QTest::newRow("a page, then a page of no width")
            << QByteArray(R"(head -c 4800 /dev/zero >> "/proc/self/fd/$3"; printf '\0\0\4\260\0\0\0\1\0\0\0\0\0\0\0\1')")
            << 1;
        QTest::newRow("a page wider than pages are drawn")
            << QByteArray(R"(head -c 4804 /dev/zero >> "/proc/self/fd/$3"; printf '\0\0\4\261\0\0\0\1')") << 0;
        QTest::newRow("a page taller than pages are drawn")
            << QByteArray(R"(head -c 4800 /dev/zero >> "/proc/self/fd/$3"; printf '\0\0\4\260\0\0\200\0')") << 0;
    }

    void aHelperThatSendsNoPagesIsNotBelieved()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, pages);
        const QString helper = dir.filePath(u"helper.sh"_s);
        write(helper, "#!/bin/sh\n" + script + "\nsleep 0.2\n");
        QVERIFY(QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString path = dir.filePath(u"good.pdf"_s);
        write(path, goodPdf());
        PdfPages::setHelperProgram(helper);
        PdfPages::Drawing drawing(path);
        Collected drawn;
        collect(drawing, drawn);
        const bool done = EventWait::until([&] { return drawn.done; }, EventWait::defaultTimeoutMs);
        PdfPages::setHelperProgram(QString::fromUtf8(QUILLMERE_APP));
        QVERIFY(done);
        QCOMPARE(drawn.pages.size(), pages);
        for (const QImage& page : drawn.pages)
            QCOMPARE(page.size(), QSize(PdfPages::pageWidth, 1));
    }
};

QM_TEST(PdfTest)
#include "pdf.moc"
