#include "features/preview/FileReading.h"

#include "features/preview/HeicImage.h"
#include "shared/components/FileIcon.h"
#include "shared/text/MarkdownParser.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStringDecoder>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The whole file, when it is a readable file of at most `cap` bytes.
std::optional<QByteArray> readUpTo(const QString& path, qint64 cap)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > cap)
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
    const QFileInfo info(path);
    r.size = info.isFile() ? info.size() : -1;
    const QString ext = extension(path);

    if (markdownExtensions().contains(ext)) {
        if (const std::optional<QByteArray> bytes = readUpTo(path, markdownCap)) {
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
            r.image = HeicImage::decode(path);
            r.rendering = r.image.isNull() ? Rendering::card : Rendering::image;
        } else {
            r.rendering = Rendering::web;
        }
        return r;
    }

    const std::optional<QByteArray> bytes = readUpTo(path, textCap);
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
    if (r.size >= 0) {
        QImageReader reader(path);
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
