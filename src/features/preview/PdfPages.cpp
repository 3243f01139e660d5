#include "features/preview/PdfPages.h"

#include "pdfmodule/PdfModule.h"

#include "core/failure/Failure.h"
#include "core/shell/ChildProcess.h"
#include "platform/ModuleFile.h"
#include "platform/RegularFile.h"
#include "shared/components/UiLog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QLibrary>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>
#include <QtEndian>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace PdfPages {

namespace {

QString& helperProgram()
{
    static QString program;
    return program;
}

// Whether a helper runs (or is still ending), and the drawings waiting for their turn.
struct Turns {
    bool taken = false;
    QList<QPointer<Drawing>> waiting;
};

Turns& turns()
{
    static Turns t;
    return t;
}

// Reading a page never waits on anything but memory; a pool of its own all the same, so
// that pages never queue behind the application's other work.
QThreadPool* decodingPool()
{
    static auto* pool = new QThreadPool;
    return pool;
}

} // namespace

// The memory file the helper writes the pages into; closed when the drawing and every
// read of it are done.
struct PagesFile {
    int fd;
    explicit PagesFile(int descriptor)
        : fd(descriptor)
    {
    }
    PagesFile(const PagesFile&) = delete;
    PagesFile& operator=(const PagesFile&) = delete;
    ~PagesFile() { ::close(fd); }
};

namespace {

// The page at `offset` as an image made here, off the GUI thread, at the pixel ratio it is
// shown at; null when the file does not hold it whole. The bytes read are given back to
// the system at once: the image is the page's only copy from then on.
QImage readPage(const std::shared_ptr<const PagesFile>& file, qint64 offset, int width, int height)
{
    QImage page(width, height, QImage::Format_RGB32);
    if (page.isNull())
        return {};
    const qint64 rowBytes = qint64(width) * 4;
    // RGB32 rows are never padded, so the page is one run of bytes, as in the file.
    if (page.bytesPerLine() != rowBytes)
        return {};
    char* into = reinterpret_cast<char*>(page.bits());
    const qint64 bytes = rowBytes * height;
    for (qint64 done = 0; done < bytes;) {
        const ssize_t got = ::pread(file->fd, into + done, size_t(bytes - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return {};
        done += got;
    }
    ::fallocate(file->fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(offset), off_t(bytes));
    page.setDevicePixelRatio(pixelRatio);
    return page;
}

} // namespace

void setHelperProgram(const QString& program) { helperProgram() = program; }

Drawing::Drawing(QString path, int limitMs, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path))
    , m_limitMs(limitMs)
{
    turns().waiting.append(this);
    // Never from the constructor: `done` may follow at once, and nobody listens yet.
    QTimer::singleShot(0, QCoreApplication::instance(), &Drawing::nextTurn);
}

Drawing::~Drawing()
{
    turns().waiting.removeAll(this);
    // The turn is freed once the helper has ended, by its watch.
    if (m_process)
        m_process->kill();
}

void Drawing::nextTurn()
{
    Turns& t = turns();
    while (!t.taken && !t.waiting.isEmpty()) {
        const QPointer<Drawing> next = t.waiting.takeFirst();
        if (next)
            next->start();
    }
}

void Drawing::start()
{
    const int fd = ::memfd_create("pdf-pages", MFD_CLOEXEC);
    if (fd < 0) {
        qCWarning(lcUi) << "could not make the memory file for PDF pages:" << strerror(errno);
        m_helperEnded = true;
        decodeNext();
        return;
    }
    turns().taken = true;
    m_pages = std::make_shared<const PagesFile>(fd);
    // Deleted by its watch once it has ended, which may be after this drawing.
    auto* process = new QProcess;
    ChildProcess::prepare(*process);
    // Closed on exec in every other child; this one gets it open.
    const std::function<void()> prepared = process->childProcessModifier();
    process->setChildProcessModifier([prepared, fd] {
        if (prepared)
            prepared();
        ::fcntl(fd, F_SETFD, 0);
        // Set here, not by the helper: it holds from the helper's first instruction.
        const struct rlimit space {rlim_t(addressSpaceLimit), rlim_t(addressSpaceLimit)};
        ::setrlimit(RLIMIT_AS, &space);
        // A crash at that limit leaves no core of a gigabyte behind.
        const struct rlimit noCore {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
    });
    process->setProgram(helperProgram().isEmpty() ? QCoreApplication::applicationFilePath() : helperProgram());
    process->setArguments({QString::fromLatin1(helperArgument), m_path, QString::number(fd)});
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // What the library says about a broken file is of no use to the user.
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::readyReadStandardOutput, this, &Drawing::takeRecords);
    m_process = process;
    watch(process, this, m_limitMs, m_path);
}

QCoro::Task<> Drawing::watch(QProcess* process, QPointer<Drawing> drawing, int limitMs, QString path)
{
    // Whatever happens below, the turn passes on: one helper stuck for good would stop
    // every PDF after it.
    struct FreeTurn {
        QProcess* process;
        ~FreeTurn()
        {
            process->deleteLater();
            turns().taken = false;
            QTimer::singleShot(0, QCoreApplication::instance(), &Drawing::nextTurn);
        }
    } freeTurn{process};
    const QDeadlineTimer deadline(limitMs);
    try {
        if (const std::optional<QString> failure = co_await ChildProcess::start(process))
            qCWarning(lcUi) << "could not start the PDF helper:" << *failure;
        else if (co_await ChildProcess::finishedBy(process, deadline))
            qCWarning(lcUi) << "the PDF was not drawn within the time limit:" << path;
        if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
            qCDebug(lcUi) << "the PDF helper ended early:" << path << process->exitCode();
    } catch (...) {
        Failure::log(std::current_exception(), lcUi(), u"lost track of the PDF helper"_s);
        process->kill();
    }
    if (drawing)
        drawing->helperEnded();
}

void Drawing::takeRecords()
{
    if (!m_process)
        return;
    m_records += m_process->readAllStandardOutput();
    while (!m_refused && m_records.size() >= PdfModule::recordSize) {
        const auto* record = reinterpret_cast<const uchar*>(m_records.constData());
        const quint32 width = qFromBigEndian<quint32>(record);
        const quint32 height = qFromBigEndian<quint32>(record + 4);
        m_records.remove(0, PdfModule::recordSize);
        const qint64 pixels = qint64(width) * height;
        if (width == 0 || height == 0 || width > quint32(pageWidth) || height > quint32(4 * pageWidth)
            || m_spent + pixels > pixelBudget) {
            refuse();
            break;
        }
        m_recorded.append({m_offset, int(width), int(height)});
        m_offset += pixels * 4;
        m_spent += pixels;
    }
    decodeNext();
}

// Nothing the helper sends from here on is taken: its output no longer reads as pages.
// The pages recorded before are still shown.
void Drawing::refuse()
{
    qCWarning(lcUi) << "the PDF helper sent what is no page:" << m_path;
    m_refused = true;
    m_records.clear();
    if (m_process)
        m_process->kill();
}

void Drawing::decodeNext()
{
    if (m_decoding)
        return;
    if (m_recorded.isEmpty()) {
        if (m_helperEnded && !m_done) {
            m_done = true;
            m_pages.reset();
            emit done();
        }
        return;
    }
    const Frame frame = m_recorded.takeFirst();
    m_decoding = new QFutureWatcher<QImage>(this);
    connect(m_decoding, &QFutureWatcherBase::finished, this, [this] {
        const QImage page = m_decoding->result();
        m_decoding->deleteLater();
        m_decoding = nullptr;
        if (page.isNull()) {
            // The pages after it lie past what the file holds too.
            m_recorded.clear();
            refuse();
        } else
            emit pageDrawn(page);
        decodeNext();
    });
    m_decoding->setFuture(QtConcurrent::run(decodingPool(), &readPage, m_pages, frame.offset, frame.width, frame.height));
}

void Drawing::helperEnded()
{
    // Records the helper sent just before it ended.
    takeRecords();
    m_process = nullptr;
    m_helperEnded = true;
    decodeNext();
}

namespace {

// The module that links the PDF library, found as the web engine's is.
QString modulePath() { return moduleFile("QUILLMERE_PDF_MODULE", u"libquillmere_pdf.so"_s); }

} // namespace

int runHelper(int argc, char* argv[])
{
    // Whatever the file does to the library, the helper never outlives the application.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 4)
        return 2;
    bool isNumber = false;
    const int pagesFd = QByteArray(argv[3]).toInt(&isNumber);
    if (!isNumber || pagesFd <= STDERR_FILENO || ::fcntl(pagesFd, F_GETFD) < 0)
        return 2;
    ::fcntl(pagesFd, F_SETFD, FD_CLOEXEC);
    // The records go to the application alone: whatever the library prints goes where
    // its errors go, never between them.
    const int recordsFd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (recordsFd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 1;
    QCoreApplication app(argc, argv);
    const QString path = QFile::decodeName(argv[2]);
    // A FIFO or a device would keep the library waiting on a read.
    const int fd = RegularFile::openForReading(path);
    if (fd < 0)
        return 1;
    QLibrary library(modulePath());
    const auto draw = reinterpret_cast<PdfModule::Entry>(library.resolve(PdfModule::entryName));
    if (!draw) {
        ::close(fd);
        return 1;
    }
    return draw(fd, pagesFd, recordsFd, pageWidth, pixelBudget);
}

} // namespace PdfPages
