#include "features/preview/PdfPages.h"

#include "pdfmodule/PdfModule.h"

#include "core/shell/ChildProcess.h"
#include "platform/ModuleFile.h"
#include "platform/RegularFile.h"
#include "shared/components/UiLog.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLibrary>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QtConcurrent>
#include <QtEndian>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace PdfPages {

namespace {

QString& helperProgram()
{
    static QString program;
    return program;
}

constexpr int frameHeader = PdfModule::frameHeader;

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
    const QDeadlineTimer deadline(limitMs);
    if (const std::optional<QString> failure = co_await ChildProcess::start(&process)) {
        qCWarning(lcUi) << "could not start the PDF helper:" << *failure;
        co_return {};
    }
    if (co_await ChildProcess::finishedBy(&process, deadline))
        qCWarning(lcUi) << "the PDF was not drawn within the time limit:" << path;
    QByteArray output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qCDebug(lcUi) << "the PDF helper ended early:" << path << process.exitCode();
    co_return co_await QtConcurrent::run(&pagesOf, std::move(output));
}

namespace {

// The module that links the PDF library, found as the web engine's is.
QString modulePath() { return moduleFile("QUILLMERE_PDF_MODULE", u"libquillmere_pdf.so"_s); }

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
    QLibrary library(modulePath());
    const auto draw = reinterpret_cast<PdfModule::Entry>(library.resolve(PdfModule::entryName));
    if (!draw) {
        ::close(fd);
        return 1;
    }
    return draw(fd, pageWidth, pixelBudget);
}

} // namespace PdfPages
