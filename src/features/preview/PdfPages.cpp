#include "features/preview/PdfPages.h"

#include "core/shell/ChildProcess.h"
#include "platform/RegularFile.h"
#include "shared/components/UiLog.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QtConcurrent>
#include <QtEndian>
#include <QtPdf/QPdfDocument>

#include <csignal>
#include <sys/prctl.h>

using namespace Qt::StringLiterals;

namespace PdfPages {

namespace {

QString& helperProgram()
{
    static QString program;
    return program;
}

// Each page: its width and height as 32-bit big-endian numbers, then its rows of RGB32
// pixels, four bytes each, without padding.
constexpr int frameHeader = 8;

QList<QImage> pagesOf(const QByteArray& output)
{
    QList<QImage> pages;
    qsizetype at = 0;
    while (output.size() - at >= frameHeader) {
        const auto* head = reinterpret_cast<const uchar*>(output.constData() + at);
        const quint32 width = qFromBigEndian<quint32>(head);
        const quint32 height = qFromBigEndian<quint32>(head + 4);
        const qint64 bytes = qint64(width) * height * 4;
        if (width == 0 || height == 0 || width > pageWidth || bytes > pixelBudget * 4
            || bytes > output.size() - at - frameHeader)
            break; // a page cut off by the time limit
        at += frameHeader;
        QImage page(int(width), int(height), QImage::Format_RGB32);
        for (int y = 0; y < int(height); ++y)
            memcpy(page.scanLine(y), output.constData() + at + qsizetype(y) * width * 4, size_t(width) * 4);
        at += bytes;
        pages.append(std::move(page));
    }
    return pages;
}

} // namespace

void setHelperProgram(const QString& program) { helperProgram() = program; }

QCoro::Task<QList<QImage>> render(QString path, int limitMs)
{
    QProcess process;
    ChildProcess::prepare(process);
    process.setProgram(helperProgram().isEmpty() ? QCoreApplication::applicationFilePath() : helperProgram());
    process.setArguments({QString::fromLatin1(helperArgument), path});
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // What the library says about a broken file is of no use to the user.
    process.setStandardErrorFile(QProcess::nullDevice());
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &process, [&process, path] {
        qCWarning(lcUi) << "the PDF was not drawn within the time limit:" << path;
        process.kill();
    });
    limit.start(limitMs);
    if (const std::optional<QString> failure = co_await ChildProcess::start(&process)) {
        qCWarning(lcUi) << "could not start the PDF helper:" << *failure;
        co_return {};
    }
    co_await ChildProcess::finished(&process);
    limit.stop();
    QByteArray output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qCDebug(lcUi) << "the PDF helper ended early:" << path << process.exitCode();
    co_return co_await QtConcurrent::run(&pagesOf, std::move(output));
}

namespace {

// Written whole or not at all: a page the parent cannot take whole is dropped there.
bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

int runHelper(int argc, char* argv[])
{
    // Whatever the file does to the library, the helper never outlives the application.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 3)
        return 2;
    QCoreApplication app(argc, argv);
    const QString path = QFile::decodeName(argv[2]);
    // A FIFO or a device would keep the library waiting on a read.
    const int fd = RegularFile::openForReading(path);
    if (fd < 0)
        return 1;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return 1;
    QPdfDocument document;
    document.load(&file);
    // A file the library can take whole loads at once; otherwise it reports when done.
    if (document.status() == QPdfDocument::Status::Loading) {
        QEventLoop wait;
        QObject::connect(&document, &QPdfDocument::statusChanged, &wait, [&] {
            if (document.status() != QPdfDocument::Status::Loading)
                wait.quit();
        });
        wait.exec();
    }
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() <= 0)
        return 1;
    qint64 spent = 0;
    for (int i = 0; i < document.pageCount(); ++i) {
        const QSizeF points = document.pagePointSize(i);
        if (points.width() <= 0 || points.height() <= 0)
            return 1;
        const int height = qBound(1, qRound(pageWidth * points.height() / points.width()), 4 * pageWidth);
        if (spent + qint64(pageWidth) * height > pixelBudget)
            break;
        spent += qint64(pageWidth) * height;
        const QImage drawn = document.render(i, QSize(pageWidth, height));
        if (drawn.isNull())
            return 1;
        // Transparent parts of a page are paper.
        QImage page(pageWidth, height, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter(&page).drawImage(0, 0, drawn);
        uchar head[frameHeader];
        qToBigEndian<quint32>(quint32(pageWidth), head);
        qToBigEndian<quint32>(quint32(height), head + 4);
        if (!writeAll(STDOUT_FILENO, reinterpret_cast<const char*>(head), frameHeader))
            return 1;
        for (int y = 0; y < height; ++y) {
            if (!writeAll(STDOUT_FILENO, reinterpret_cast<const char*>(page.constScanLine(y)), qint64(pageWidth) * 4))
                return 1;
        }
    }
    return 0;
}

} // namespace PdfPages
