// PDF previews in a shown window: for letter PDFs of 5, 12 and 40 pages, a preview closed
// right after it was opened, twenty PDFs opened 300 ms apart (each replacing the one
// before) and a PDF of half a megabyte that the library cannot hold. Prints per case and
// run the longest time the GUI thread went without turning its event loop (goal: 50 ms),
// the time from the (last) opening to its first and last page, the application's and the
// helpers' memory at their peak, and the most helpers running at once; then the range
// over the runs. Each run is a process of its own.
//   build/bench/bench_pdf [--runs N] [--only CASE]
#include "features/preview/FilePreview.h"
#include "features/preview/PdfPages.h"
#include "features/preview/PdfPagesView.h"
#include "PdfFile.h"
#include "TestIsolation.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include <time.h>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using PdfFile::pdf;
using PdfFile::stream;

// Letter pages of text and shapes, a little different on each page.
QByteArray letterPdf(int count, int variant)
{
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", {},
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray kids;
    for (int i = 0; i < count; ++i) {
        QByteArray content = "0.2 0.4 0.8 rg 50 " + QByteArray::number(600 - (i + variant) % 20 * 20)
            + " 512 40 re f\nBT /F1 11 Tf 50 740 Td 14 TL\n";
        for (int line = 0; line < 40; ++line)
            content += "(Page " + QByteArray::number(i + 1) + ", line " + QByteArray::number(line + 1)
                + ": the quick brown fox jumps over the lazy dog again and again.) '\n";
        content += "ET";
        const int page = int(objects.size()) + 1;
        kids += QByteArray::number(page) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >>"
                   " /Contents "
                + QByteArray::number(page + 1) + " 0 R >>"
                << stream(content);
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>";
    return pdf(objects);
}

// One page of millions of short lines, deflated: half a megabyte as a file, without end
// for the library, which holds every line it has read.
QByteArray heavyPdf()
{
    const QByteArray lines = QByteArray("10 10 m 100 100 l S\n").repeated(10'000'000);
    // A zlib stream after qCompress's four bytes of length.
    const QByteArray packed = qCompress(lines, 9).mid(4);
    return pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
                stream(packed, "/Filter /FlateDecode")});
}

qint64 rssKb(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The running (not ended) PDF helpers of this process.
QList<qint64> helpers()
{
    QList<qint64> found;
    const QByteArray own = QByteArray::number(::getpid());
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!entry[0].isDigit())
            continue;
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() < 2 || rest[0] == "Z" || rest[1] != own)
            continue;
        QFile cmdline(u"/proc/"_s + entry + u"/cmdline"_s);
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(PdfPages::helperArgument))
            found.append(entry.toLongLong());
    }
    return found;
}

// Memory and helpers, looked at every 10 ms from a thread of its own.
class Sampler {
public:
    Sampler()
        : m_thread([this] {
            while (!m_stop) {
                const qint64 own = rssKb(::getpid());
                qint64 theirs = 0;
                const QList<qint64> running = helpers();
                for (qint64 pid : running)
                    theirs += rssKb(pid);
                m_ownPeak = std::max(m_ownPeak.load(), own);
                m_helpersPeak = std::max(m_helpersPeak.load(), theirs);
                m_totalPeak = std::max(m_totalPeak.load(), own + theirs);
                m_mostHelpers = std::max(m_mostHelpers.load(), int(running.size()));
                m_running = int(running.size());
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        })
    {
    }
    ~Sampler()
    {
        m_stop = true;
        m_thread.join();
    }
    qint64 ownPeakMb() const { return m_ownPeak / 1024; }
    qint64 helpersPeakMb() const { return m_helpersPeak / 1024; }
    qint64 totalPeakMb() const { return m_totalPeak / 1024; }
    int mostHelpers() const { return m_mostHelpers; }
    int running() const { return m_running; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_ownPeak{0}, m_helpersPeak{0}, m_totalPeak{0};
    std::atomic<int> m_mostHelpers{0}, m_running{0};
    std::thread m_thread;
};

// The GUI thread's gaps between runs of a 5 ms timer, from the system's own account of the
// thread: the longest gap by the clock, and of it the time the thread ran and the time it
// was ready but waited for a processor (on a busy machine most of a gap may be that);
// the rest it was blocked. And the longest gap by the thread's own run time alone.
class Stretches : public QObject {
public:
    Stretches()
    {
        m_timer.setInterval(5);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_last = now();
        m_timer.start();
    }
    qint64 wallMs() const { return m_wall / 1'000'000; }
    qint64 ranMs() const { return m_ran / 1'000'000; }
    qint64 queuedMs() const { return m_queued / 1'000'000; }
    qint64 longestRunMs() const { return m_longestRun / 1'000'000; }

private:
    struct Sample {
        qint64 wall, ran, queued;
    };
    static Sample now()
    {
        QFile file(u"/proc/thread-self/schedstat"_s);
        const QList<QByteArray> fields = file.open(QIODevice::ReadOnly) ? file.readAll().split(' ') : QList<QByteArray>{};
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return {qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec, fields.value(0).toLongLong(),
                fields.value(1).toLongLong()};
    }
    void tick()
    {
        const Sample s = now();
        if (s.wall - m_last.wall > m_wall) {
            m_wall = s.wall - m_last.wall;
            m_ran = s.ran - m_last.ran;
            m_queued = s.queued - m_last.queued;
        }
        m_longestRun = std::max(m_longestRun, s.ran - m_last.ran);
        m_last = s;
    }
    QTimer m_timer;
    Sample m_last{};
    qint64 m_wall = 0, m_ran = 0, m_queued = 0, m_longestRun = 0;
};

int pagesOf(const FilePreview* preview)
{
    const auto* view = preview ? qobject_cast<const PdfPagesView*>(preview->content()) : nullptr;
    return view ? view->pageCount() : 0;
}

// One case in this process: prints "RESULT key=value ...".
int runCase(const QString& name, const QString& dir)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(900, 1000);
    window.show();
    QTest::qWait(300);
    const qint64 baseMb = rssKb(::getpid()) / 1024;

    Sampler sampler;
    QElapsedTimer clock;
    clock.start();
    Stretches gaps;
    qint64 firstPage = -1;
    qint64 lastPage = -1;
    qint64 helperOutlived = -1;
    std::unique_ptr<FilePreview> preview;
    QElapsedTimer sinceOpen;
    const auto open = [&](const QString& file) {
        sinceOpen.start();
        preview.reset();
        preview = std::make_unique<FilePreview>(file);
        layout->addWidget(preview.get());
    };
    const auto waitForPages = [&](int count, int limitMs) {
        while (clock.elapsed() < limitMs && !(pagesOf(preview.get()) >= count && sampler.running() == 0)) {
            QTest::qWait(5);
            if (firstPage < 0 && pagesOf(preview.get()) > 0)
                firstPage = sinceOpen.elapsed();
        }
        lastPage = sinceOpen.elapsed();
    };

    if (name.startsWith(u"pages"_s)) {
        const int count = name.mid(5).toInt();
        open(dir + u"/letter-%1-0.pdf"_s.arg(count));
        waitForPages(qMin(count, 21), 30000);
    } else if (name == u"closed"_s) {
        open(dir + u"/letter-40-0.pdf"_s);
        QTest::qWait(100);
        preview.reset();
        const qint64 closedAt = clock.elapsed();
        while (clock.elapsed() < closedAt + 12000 && sampler.running() > 0)
            QTest::qWait(5);
        helperOutlived = clock.elapsed() - closedAt;
        // Whatever the application still does with the closed preview's output.
        QTest::qWait(1500);
    } else if (name == u"twenty"_s) {
        for (int i = 0; i < 20; ++i) {
            open(dir + u"/letter-12-%1.pdf"_s.arg(i));
            QTest::qWait(300);
        }
        waitForPages(12, 60000);
    } else if (name == u"heavy"_s) {
        open(dir + u"/heavy.pdf"_s);
        while (clock.elapsed() < 30000 && !preview->rendering())
            QTest::qWait(5);
        while (clock.elapsed() < 30000 && sampler.running() > 0)
            QTest::qWait(5);
        lastPage = sinceOpen.elapsed();
    } else {
        std::fprintf(stderr, "no case %s\n", qPrintable(name));
        return 2;
    }
    QTest::qWait(200);
    std::printf("RESULT stretch=%lld ran=%lld queued=%lld cpu=%lld first=%lld last=%lld app=%lld helpers=%lld total=%lld most=%d "
                "outlived=%lld pages=%d\n",
                gaps.wallMs(), gaps.ranMs(), gaps.queuedMs(), gaps.longestRunMs(), firstPage, lastPage, sampler.ownPeakMb() - baseMb,
                sampler.helpersPeakMb(), sampler.totalPeakMb() - baseMb, sampler.mostHelpers(), helperOutlived,
                pagesOf(preview.get()));
    return 0;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 2 && qstrcmp(argv[1], "--case") == 0) {
        TestIsolation::enter();
        PdfPages::setHelperProgram(QString::fromUtf8(QUILLMERE_APP));
        QApplication app(argc, argv);
        return runCase(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]));
    }
    QGuiApplication app(argc, argv);
    int runs = 5;
    QString only;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--runs") == 0)
            runs = QByteArray(argv[++i]).toInt();
        else if (qstrcmp(argv[i], "--only") == 0)
            only = QString::fromUtf8(argv[++i]);
    }
    QTemporaryDir dir;
    for (int count : {5, 12, 40})
        writeFile(dir.filePath(u"letter-%1-0.pdf"_s.arg(count)), letterPdf(count, 0));
    for (int i = 0; i < 20; ++i)
        writeFile(dir.filePath(u"letter-12-%1.pdf"_s.arg(i)), letterPdf(12, i));
    const QByteArray heavy = heavyPdf();
    writeFile(dir.filePath(u"heavy.pdf"_s), heavy);
    std::printf("PDF previews, %d runs each; the heavy file is %lld KB. Goal: no GUI stretch over 50 ms.\n", runs,
                qint64(heavy.size() / 1024));

    const QStringList cases{u"pages5"_s, u"pages12"_s, u"pages40"_s, u"closed"_s, u"twenty"_s, u"heavy"_s};
    const QStringList keys{u"stretch"_s, u"ran"_s, u"queued"_s, u"cpu"_s, u"first"_s, u"last"_s, u"app"_s,
                           u"helpers"_s, u"total"_s, u"most"_s, u"outlived"_s, u"pages"_s};
    for (const QString& name : cases) {
        if (!only.isEmpty() && name != only)
            continue;
        QMap<QString, QList<qint64>> figures;
        for (int run = 0; run < runs; ++run) {
            QProcess child;
            child.setStandardErrorFile(QProcess::nullDevice());
            child.start(QCoreApplication::applicationFilePath(), {u"--case"_s, name, dir.path()});
            child.waitForFinished(-1);
            const QString out = QString::fromUtf8(child.readAllStandardOutput());
            const qsizetype at = out.indexOf(u"RESULT "_s);
            if (at < 0) {
                std::printf("%-9s run %d: failed\n", qPrintable(name), run + 1);
                continue;
            }
            const QString line = out.mid(at + 7).trimmed();
            std::printf("%-9s run %d: %s\n", qPrintable(name), run + 1, qPrintable(line));
            std::fflush(stdout);
            for (const QString& pair : line.split(u' ')) {
                const QStringList kv = pair.split(u'=');
                if (kv.size() == 2)
                    figures[kv[0]].append(kv[1].toLongLong());
            }
        }
        QStringList ranges;
        for (const QString& key : keys) {
            const QList<qint64> values = figures.value(key);
            if (values.isEmpty())
                continue;
            const auto [low, high] = std::minmax_element(values.begin(), values.end());
            ranges << (*low == *high ? u"%1=%2"_s.arg(key).arg(*low) : u"%1=%2..%3"_s.arg(key).arg(*low).arg(*high));
        }
        std::printf("%-9s range: %s\n", qPrintable(name), qPrintable(ranges.join(u' ')));
        std::fflush(stdout);
    }
    std::printf("stretch: longest GUI gap (ms, wall clock, the timer's 5 ms included), ran: of it the GUI thread's"
                " run time, queued: its wait for a processor; cpu: the longest gap in run time alone (ms); first, last:"
                " first and last page on screen after the (last) opening, or the card for the heavy file (ms); app, total: peak memory over the start (MB), of the"
                " application alone and with its helpers; helpers: the helpers' peak (MB); most: helpers at once;"
                " outlived: how long the closed preview's helper ran on (ms)\n");
    return 0;
}
