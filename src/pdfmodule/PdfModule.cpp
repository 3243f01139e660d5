// The PDF helper's drawing, the only code that links Qt PDF: a module the helper process
// opens, so that the application itself never loads the PDF library.
#include "pdfmodule/PdfModule.h"

#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <QtPdf/QPdfDocument>

#include <cerrno>
#include <unistd.h>

namespace {

// Written whole or not at all: a page is only recorded once all of it is in the file.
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

extern "C" Q_DECL_EXPORT int quillmere_pdf_draw_pages(int fd, int pagesFd, int recordsFd, int pageWidth,
                                                      long long pixelBudget)
{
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
        const qint64 rowBytes = qint64(pageWidth) * 4;
        bool written = true;
        for (int y = 0; written && y < height; ++y)
            written = writeAll(pagesFd, reinterpret_cast<const char*>(page.constScanLine(y)), rowBytes);
        uchar record[PdfModule::recordSize];
        qToBigEndian<quint32>(quint32(pageWidth), record);
        qToBigEndian<quint32>(quint32(height), record + 4);
        if (!written || !writeAll(recordsFd, reinterpret_cast<const char*>(record), PdfModule::recordSize))
            return 1;
    }
    return 0;
}
