#include "features/preview/FileReading.h"

#include "features/preview/HeicImage.h"
#include "platform/RegularFile.h"
#include "shared/components/FileIcon.h"
#include "shared/text/MarkdownParser.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStringDecoder>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The whole file, when it is open and of at most `cap` bytes.
std::optional<QByteArray> readUpTo(QFile& file, qint64 cap)
{
    if (!file.isOpen() || file.size() > cap || !file.seek(0))
        return std::nullopt;
    // Read one byte past the cap: a file that grew since its size was asked is still refused.
    QByteArray bytes = file.read(cap + 1);
    if (bytes.size() > cap)
        return std::nullopt;
    return bytes;
}

std::optional<QString> utf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

const QStringList& FileReading::markdownExtensions()
{
    static const QStringList list{u"md"_s, u"mdx"_s, u"markdown"_s};
    return list;
}

const QStringList& FileReading::webExtensions()
{
    static const QStringList list{u"html"_s, u"htm"_s, u"svg"_s, u"pdf"_s, u"png"_s, u"jpg"_s,
                                  u"jpeg"_s, u"gif"_s, u"webp"_s, u"heic"_s, u"ico"_s};
    return list;
}

QString FileReading::extension(const QString& path) { return FileIcon::pathExtension(path).toLower(); }

FileReading FileReading::read(const QString& path)
{
    FileReading r;
    const QString ext = extension(path);
    // Every read below goes through this one descriptor of a plain file: a name that leads
    // to a FIFO or a device (a link in the worktree may) is never opened for a read.
    QFile file;
    if (!RegularFile::open(file, path)) {
        const QFileInfo info(path);
        if (info.exists() && !info.isFile()) {
            r.size = 0;
            return r; // the card
        }
        r.size = info.isFile() ? info.size() : -1;
    } else {
        r.size = file.size();
    }

    if (markdownExtensions().contains(ext)) {
        if (const std::optional<QByteArray> bytes = readUpTo(file, markdownCap)) {
            if (std::optional<QString> text = utf8(*bytes)) {
                r.rendering = Rendering::markdown;
                r.blocks = MarkdownParser::parse(*text);
                r.text = std::move(*text);
                return r;
            }
        }
    } else if (webExtensions().contains(ext)) {
        if (ext == u"pdf"_s) {
            r.rendering = Rendering::pdf;
        } else if (ext == u"heic"_s) {
            // Neither the web engine nor Qt decodes it here.
            if (file.isOpen())
                r.image = HeicImage::decode(file);
            r.rendering = r.image.isNull() ? Rendering::card : Rendering::image;
        } else {
            r.rendering = Rendering::web;
        }
        return r;
    }

    const std::optional<QByteArray> bytes = readUpTo(file, textCap);
    if (bytes) {
        if (std::optional<QString> text = utf8(*bytes)) {
            r.rendering = Rendering::source;
            r.language = ext;
            r.highlighted = SyntaxHighlighter::highlight(*text, ext);
            r.text = std::move(*text);
            return r;
        }
    }

    // What is left stands in for the system's quick look: an image, Latin-1 text, or the card.
    if (file.isOpen() && file.seek(0)) {
        QImageReader reader(&file);
        if (reader.canRead()) {
            const QImage image = reader.read();
            if (!image.isNull()) {
                r.rendering = Rendering::image;
                r.image = image;
                return r;
            }
        }
    }
    if (bytes && !bytes->contains('\0')) {
        r.rendering = Rendering::latin1Text;
        r.text = QString::fromLatin1(*bytes);
        return r;
    }
    r.rendering = Rendering::card;
    return r;
}
