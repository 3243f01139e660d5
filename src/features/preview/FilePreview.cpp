/*
 * Reads one file on a worker thread, then builds the single widget that suits what was found. The
 * constructor starts the read; its result goes straight to present(), except for a PDF, which
 * waits in drawPdf() for a first page or for the drawing to end without one. m_content is null
 * until present() sets it, and the PDF handlers use that to tell whether anything is shown yet.
 * present() runs at most once for a preview and ends with ready().
 */
#include "features/preview/FilePreview.h"

#include "core/failure/Failure.h"
#include "features/preview/PdfPages.h"
#include "features/preview/PdfPagesView.h"
#include "features/preview/QuickLookPreview.h"
#include "features/preview/PreviewWebView.h"
#include "shared/components/UiLog.h"
#include "shared/markdown/MarkdownView.h"
#include "shared/markdown/SyntaxFormats.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"
#include "shared/theme/ThemedFormat.h"

#include <QCoroFuture>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextCursor>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

FilePreview::FilePreview(QString path, QWidget* parent)
    : QWidget(parent)
    , m_path(std::move(path))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // A detached task: it catches everything itself.
    load();
}

namespace {

// The application waits for Qt's shared pool when it ends, and a read that the system
// holds up would hold up the quit with it: reads run on a pool of their own, never waited.
QThreadPool* readingPool()
{
    // Destroying a pool waits for its threads, so this one is allocated once and never deleted.
    static auto* pool = new QThreadPool;
    return pool;
}

} // namespace

QCoro::Task<void> FilePreview::load()
{
    // The preview may be deleted during the read; after the co_await no member may be used until
    // this pointer has been checked.
    const QPointer self(this);
    try {
        // The path is copied into the task, so the worker never touches the preview. An exception
        // in the read comes out at the co_await and ends in the log, with no content and no
        // ready().
        QFuture<FileReading> reading = QtConcurrent::run(readingPool(), &FileReading::read, m_path);
        FileReading result = co_await std::move(reading);
        if (!self)
            co_return;
        if (result.rendering == FileReading::Rendering::pdf)
            drawPdf(std::move(result));
        else
            present(std::move(result));
    } catch (...) {
        Failure::log(std::current_exception(), lcUi(), u"could not read the previewed file"_s);
    }
}

void FilePreview::drawPdf(FileReading reading)
{
    // A child: the helper ends with the preview.
    auto* drawing = new PdfPages::Drawing(m_path, PdfPages::timeLimitMs, this);
    // The first page is shown as soon as it is drawn, the others join it as they come.
    connect(drawing, &PdfPages::Drawing::pageDrawn, this, [this, reading](const QImage& page) {
        // The first page finds no content and creates the view; later ones find that view and are
        // added. A page that came after the card would match neither branch and be dropped.
        if (auto* pages = qobject_cast<PdfPagesView*>(m_content))
            pages->addPage(page);
        else if (!m_content)
            present(reading, page);
    });
    connect(drawing, &PdfPages::Drawing::done, this, [this, drawing, reading]() mutable {
        // Deleted later because the object is still emitting this signal.
        drawing->deleteLater();
        // Pages already drawn stay: if the drawing ends after three, those three remain and no
        // card replaces them.
        if (m_content)
            return;
        reading.rendering = FileReading::Rendering::card;
        present(std::move(reading));
    });
}

void FilePreview::present(FileReading reading, const QImage& firstPage)
{
    // Set before ready() goes out, so a listener can already ask for rendering().
    m_rendering = reading.rendering;
    switch (reading.rendering) {
    case FileReading::Rendering::markdown: {
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* page = new QWidget(scroll);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(20, 20, 20, 20);
        column->addWidget(new MarkdownView(reading.blocks, page));
        // Keeps a short document at the top of the view.
        column->addStretch(1);
        scroll->setWidget(page);
        m_content = scroll;
        break;
    }
    case FileReading::Rendering::web:
        m_content = new PreviewWebView(QUrl::fromLocalFile(m_path), 0, this);
        break;
    case FileReading::Rendering::pdf: {
        auto* pages = new PdfPagesView(this);
        pages->addPage(firstPage);
        m_content = pages;
        break;
    }
    case FileReading::Rendering::source:
        m_content = makeSource(reading);
        break;
    case FileReading::Rendering::image:
    case FileReading::Rendering::latin1Text:
    case FileReading::Rendering::card:
        m_content = new QuickLookPreview(m_path, std::move(reading), this);
        break;
    }
    m_layout->addWidget(m_content);
    emit ready();
}

QWidget* FilePreview::makeSource(const FileReading& reading)
{
    QPlainTextEdit* view = QuickLookPreview::makeTextView(this);
    QTextCursor cursor(view->document());
    QTextCharFormat base;
    base.setFont(Fonts::mono(12));
    // Coloured over the highlighter's reach, plain after it.
    SyntaxFormats::insert(cursor, reading.highlighted, base, view);
    // The highlighted text is taken as the beginning of the whole: with 300 of 500 characters
    // highlighted, the 200 from position 300 are added here in the base format.
    if (reading.text.size() > reading.highlighted.text.size())
        cursor.insertText(reading.text.sliced(reading.highlighted.text.size()), base);
    // Inserting leaves the cursor at the end; moving it back opens the file at its first line.
    cursor.movePosition(QTextCursor::Start);
    view->setTextCursor(cursor);
    // Captures the view alone and follows it, not the preview, since the colours belong to the
    // view and its document.
    const auto restyle = [view] {
        QPalette p = view->palette();
        p.setColor(QPalette::Base, Theme::codeBackground.resolve(view));
        p.setColor(QPalette::Text, Theme::text.resolve(view));
        view->setPalette(p);
        ThemedFormat::refresh(view->document(), view);
    };
    restyle();
    AppearanceFollower::follow(view, restyle);
    return view;
}
