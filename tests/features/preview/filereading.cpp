/*
 * Checks how a file is classified for preview and what the preview then shows. FileReading::read()
 * is called directly to test the choice by extension, bytes and size, while FilePreview is used
 * where the reading happens in the background and its widget matters. Helpers write small, sparse
 * and HEIC files into temporary folders; the HEIC tests are skipped when libheif cannot encode
 * one. FilePreview has no rendering until its reading ends, so those tests wait for it before they
 * look at the content.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "features/preview/FilePreview.h"
#include "features/preview/FileReading.h"
#include "features/preview/HeicImage.h"
#include "features/preview/QuickLookPreview.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtEndian>

#include <sys/stat.h>

#include <libheif/heif.h>

using namespace Qt::StringLiterals;
using Rendering = FileReading::Rendering;

// Lets the enum be a column of test data. The macro specialises a Qt template, so it has to stay
// at global scope, outside the namespace below.
Q_DECLARE_METATYPE(FileReading::Rendering)

namespace {

// The file is closed, and so flushed, when the function returns; callers can read it straight
// away. A failed open marks the test as failed but returns from this helper alone.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file of `size` bytes without reading or writing them all: a sparse file of NULs
// after a line of text.
void writeLarge(const QString& path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("# big\n");
    QVERIFY(file.resize(size));
}

// A HEIC file of `image` from libheif's own encoder; empty when it has none.
QByteArray encodeHeic(const QImage& source)
{
    // This format stores the bytes as R, G, B, A, the layout of the interleaved RGBA plane, so
    // that whole rows can be copied below.
    const QImage rgba = source.convertToFormat(QImage::Format_RGBA8888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    QByteArray result;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok) {
        heif_image* image = nullptr;
        heif_image_create(rgba.width(), rgba.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &image);
        heif_image_add_plane(image, heif_channel_interleaved, rgba.width(), rgba.height(), 8);
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        // Copied row by row because libheif may pad its rows: a picture 64 wide has 256 bytes of
        // pixels a row, but the stride can be larger.
        for (int y = 0; y < rgba.height(); ++y)
            memcpy(plane + qsizetype(y) * stride, rgba.constScanLine(y), size_t(rgba.width()) * 4);
        if (heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok) {
            QTemporaryDir dir;
            // The encoded picture takes a detour through a temporary file, which is read back and
            // goes away with its folder. If any step fails, the result stays empty and the callers
            // skip their test.
            const QByteArray name = QFile::encodeName(dir.filePath(u"x.heic"_s));
            if (heif_context_write_to_file(context, name.constData()).code == heif_error_Ok) {
                QFile file(dir.filePath(u"x.heic"_s));
                if (file.open(QIODevice::ReadOnly))
                    result = file.readAll();
            }
        }
        heif_image_release(image);
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    return result;
}

// `heic` with the sizes its header declares changed to `size`; the coded picture stays.
QByteArray declaring(QByteArray heic, QSize size)
{
    // The bytes are a copy, so the caller's photo is left as it was. With no size property at all
    // the result is empty, which the caller checks.
    qsizetype at = heic.indexOf("ispe");
    if (at < 0)
        return {};
    // Every size property: the coded picture's and the cropped one's.
    for (; at >= 0; at = heic.indexOf("ispe", at + 4)) {
        // After the box type: a version and flags, then the width and height, big-endian.
        qToBigEndian<quint32>(quint32(size.width()), heic.data() + at + 8);
        // Counted from the type's first letter: 4 bytes of type and 4 of version and flags put the
        // width at 8, and its 4 bytes put the height at 12. The value 10000 is written as 00 00 27
        // 10.
        qToBigEndian<quint32>(quint32(size.height()), heic.data() + at + 12);
    }
    return heic;
}

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    return image;
}

} // namespace

// How a file of the worktree is shown, by its extension and its bytes.
class FileReadingTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void theRenderingIsChosen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Rendering>("rendering");
        QTest::addColumn<QString>("language");
        // Extensions are matched without regard to case, here and in the HTML row.
        QTest::newRow("README.MD") << u"README.MD"_s << QByteArray("# Title\n\ntext\n") << Rendering::markdown << QString();
        QTest::newRow("svg") << u"logo.svg"_s << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>")
                             << Rendering::web << QString();
        QTest::newRow("HTML") << u"index.HTML"_s << QByteArray("<p>") << Rendering::web << QString();
        QTest::newRow("json") << u"package.json"_s << QByteArray("{\"a\": 1}\n") << Rendering::source << u"json"_s;
        QTest::newRow("makefile") << u"makefile"_s << QByteArray("all:\n\tcc x.c\n") << Rendering::source << QString();
        QTest::newRow(".env has no extension") << u".env"_s << QByteArray("A=1\n") << Rendering::source << QString();
        // An empty file counts as text and not as binary, and its extension still names the
        // language.
        QTest::newRow("empty") << u"notes.log"_s << QByteArray() << Rendering::source << u"log"_s;
        // The byte E9 followed by a space is not valid UTF-8, so the text is read as Latin-1. The
        // Markdown row below shows that this goes before the extension: no blocks are made from
        // it.
        QTest::newRow("Latin-1 text") << u"old.txt"_s << QByteArray("caf\xe9 cr\xe8me\n") << Rendering::latin1Text
                                      << QString();
        QTest::newRow("invalid UTF-8 Markdown") << u"bad.md"_s << QByteArray("# caf\xe9\n") << Rendering::latin1Text
                                                << QString();
        // The length is passed because the bytes contain a NUL, where the conversion from a plain
        // literal would stop. Unlike the Latin-1 rows, invalid UTF-8 with such control bytes ends
        // on the card.
        QTest::newRow("binary") << u"data.bin"_s << QByteArray("\x01\x00\xff", 3) << Rendering::card << QString();
        QTest::newRow("pdf") << u"paper.pdf"_s << QByteArray("%PDF-1.4\n") << Rendering::pdf << QString();
        QTest::newRow("deleted text") << u"gone.txt"_s << QByteArray() << Rendering::card << QString();
        // A page is chosen by its extension alone, even when the file is missing, whereas missing
        // text gets the card.
        QTest::newRow("deleted page") << u"gone.html"_s << QByteArray() << Rendering::web << QString();
        QTest::newRow("not a HEIC photo") << u"photo.heic"_s << QByteArray("nope") << Rendering::card << QString();
    }

    void theRenderingIsChosen()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(Rendering, rendering);
        QFETCH(QString, language);
        const QString path = dir.filePath(name);
        // The rows share one folder, so a file left from an earlier run of the same name is
        // removed; the "gone" rows depend on nothing being there.
        QFile::remove(path);
        if (!name.startsWith(u"gone"_s))
            write(path, bytes);
        const FileReading reading = FileReading::read(path);
        QCOMPARE(reading.rendering, rendering);
        if (rendering == Rendering::source) {
            QCOMPARE(reading.language, language);
            QCOMPARE(reading.text, QString::fromUtf8(bytes));
        }
        if (rendering == Rendering::latin1Text)
            QCOMPARE(reading.text, QString::fromLatin1(bytes));
        if (rendering == Rendering::markdown)
            QVERIFY(!reading.blocks.isEmpty());
        // A missing file has size -1, which keeps it apart from an empty one such as notes.log
        // with size 0.
        QCOMPARE(reading.size, name.startsWith(u"gone"_s) ? -1 : bytes.size());
    }

    void largeFilesAreNotReadWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<Rendering>("rendering");
        // The cap itself still belongs to Markdown; one byte more, in the next row, turns the file
        // into plain source.
        QTest::newRow("Markdown at its cap") << u"a.md"_s << FileReading::markdownCap << Rendering::markdown;
        // Past the Markdown cap it is still text; NULs are valid UTF-8.
        QTest::newRow("Markdown past its cap") << u"b.md"_s << FileReading::markdownCap + 1 << Rendering::source;
        QTest::newRow("text past its cap") << u"c.txt"_s << FileReading::textCap + 1 << Rendering::card;
        // 3 shifted by 30 is 3221225472 bytes, more than a 32-bit int holds, hence the cast before
        // the shift.
        QTest::newRow("a huge file") << u"d.log"_s << (qint64(3) << 30) << Rendering::card;
    }

    void largeFilesAreNotReadWhole()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(Rendering, rendering);
        const QString path = dir.filePath(name);
        writeLarge(path, size);
        const FileReading reading = FileReading::read(path);
        QCOMPARE(reading.rendering, rendering);
        QCOMPARE(reading.size, size);
        QFile::remove(path);
    }

    void aHeicPhotoDecodesToItsSize()
    {
        const QByteArray heic = encodeHeic(picture(64, 48));
        if (heic.isEmpty())
            QSKIP("libheif has no HEVC encoder here");
        // The capitals in the extension must not keep the photo from being recognised.
        const QString path = dir.filePath(u"photo.HEIC"_s);
        write(path, heic);
        QCOMPARE(HeicImage::decode(path).size(), QSize(64, 48));
        const FileReading reading = FileReading::read(path);
        QCOMPARE(reading.rendering, Rendering::image);
        QCOMPARE(reading.image.size(), QSize(64, 48));
    }

    // The photo is decoded from the file that was checked and opened, never opened again by
    // its name: a FIFO swapped in meanwhile would hold the reading thread for good.
    void aHeicPhotoIsReadFromTheOpenedFile()
    {
        const QByteArray heic = encodeHeic(picture(64, 48));
        if (heic.isEmpty())
            QSKIP("libheif has no HEVC encoder here");
        QTemporaryDir worktree;
        const QString path = worktree.filePath(u"photo.heic"_s);
        write(path, heic);
        // Opened before the swap below, so the descriptor goes on referring to the photo whatever
        // its name points to later.
        QFile file;
        QVERIFY(RegularFile::open(file, path));
        const QString fifo = worktree.filePath(u"fifo"_s);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The rename puts the FIFO in the photo's place in one step. It is made in the same folder
        // because rename() does not work across file systems.
        QCOMPARE(::rename(QFile::encodeName(fifo).constData(), QFile::encodeName(path).constData()), 0);
        QCOMPARE(HeicImage::decode(file).size(), QSize(64, 48));
    }

    // The header's size decides before anything is decoded: a small picture that declares
    // itself past the area cap (each side within the old per-side cap) is refused.
    void aHeicPhotoPastTheCapIsRefused()
    {
        const QByteArray heic = encodeHeic(picture(64, 48));
        if (heic.isEmpty())
            QSKIP("libheif has no HEVC encoder here");
        const QByteArray huge = declaring(heic, QSize(10000, 10000));
        QVERIFY(!huge.isEmpty());
        // Makes sure the test hits the intended rule: 100000000 pixels exceed the area cap while
        // each side is allowed, so the refusal cannot come from the side cap.
        QVERIFY(qint64(10000) * 10000 > HeicImage::maxPixels && 10000 <= HeicImage::maxSide);
        const QString path = dir.filePath(u"huge.heic"_s);
        write(path, huge);
        // Refused for its size, not left to fail somewhere in the decoder.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"HEIC image is too large to show: 10000 10000"_s));
        QVERIFY(HeicImage::decode(path).isNull());
        // An expected message is used up by one warning, and the test fails if it never comes. The
        // direct decode and the read each warn, so each needs its own.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"HEIC image is too large to show"_s));
        QCOMPARE(FileReading::read(path).rendering, Rendering::card);
    }

    // Only plain files are read: a FIFO would block the read for good (and the quit, which
    // waits for the shared pool), a device never ends.
    void specialFilesShowTheCard_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target");
        // A target starting with a slash is linked as it is, "fifo" means the FIFO made in the
        // row's own folder, and an empty target makes the named file itself the FIFO.
        QTest::newRow("a link to a FIFO") << u"pipe.md"_s << u"fifo"_s;
        QTest::newRow("a FIFO itself") << u"fifo.txt"_s << QString();
        QTest::newRow("a link to /dev/zero") << u"zero.log"_s << u"/dev/zero"_s;
        QTest::newRow("a link to /dev/zero as a page") << u"zero.html"_s << u"/dev/zero"_s;
        QTest::newRow("a link to /dev/zero as a PDF") << u"zero.pdf"_s << u"/dev/zero"_s;
    }

    void specialFilesShowTheCard()
    {
        QFETCH(QString, name);
        QFETCH(QString, target);
        QTemporaryDir worktree;
        // For "fifo.txt" the FIFO gets the row's name and no link is made; for "pipe.md" it is
        // called "fifo" and pipe.md links to it.
        const QString fifo = worktree.filePath(target.isEmpty() ? name : u"fifo"_s);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString path = worktree.filePath(name);
        if (!target.isEmpty())
            QVERIFY(QFile::link(target.startsWith(u'/') ? target : fifo, path));

        FilePreview preview(path);
        QTRY_VERIFY_WITH_TIMEOUT(preview.rendering(), EventWait::defaultTimeoutMs);
        QCOMPARE(*preview.rendering(), Rendering::card);
        QVERIFY(qobject_cast<QuickLookPreview*>(preview.content()));
        // Nothing is left reading that the application's end would wait for.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(0));
    }

    void theSourceIsColouredThenPlainAndUnwrapped()
    {
        // Past the highlighter's reach the text goes on, uncoloured.
        QString text = u"{\"key\": 1}\n"_s;
        // The first line has 11 characters and each further one 14, so the loop ends after 5000
        // additions with 70011 characters.
        while (text.size() < 70000)
            text += u"{\"more\": \"x\"}\n"_s;
        const QString path = dir.filePath(u"long.json"_s);
        write(path, text.toUtf8());
        FilePreview preview(path);
        QTRY_VERIFY_WITH_TIMEOUT(preview.rendering(), EventWait::defaultTimeoutMs);
        QCOMPARE(*preview.rendering(), Rendering::source);
        auto* view = qobject_cast<QPlainTextEdit*>(preview.content());
        QVERIFY(view);
        // Comparing the whole text shows that nothing is cut off where the colouring ends.
        QCOMPARE(view->toPlainText(), text);
        QCOMPARE(view->lineWrapMode(), QPlainTextEdit::NoWrap);
        QVERIFY(view->isReadOnly());
    }

    void theCardOpensTheFile()
    {
        const QString path = dir.filePath(u"archive.bin"_s);
        // The length is given because the first byte is a NUL. The same three bytes are what the
        // card's details must report as "3 bytes".
        write(path, QByteArray("\x00\x01\xff", 3));
        FilePreview preview(path);
        QTRY_VERIFY_WITH_TIMEOUT(preview.rendering(), EventWait::defaultTimeoutMs);
        auto* card = qobject_cast<QuickLookPreview*>(preview.content());
        QVERIFY(card);
        QVERIFY(card->openButton());
        QVERIFY(card->details().startsWith(u"3 bytes"_s));
    }
};

QM_TEST(FileReadingTest)
#include "filereading.moc"
