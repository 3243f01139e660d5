/*
 * Decodes the primary image of a HEIC file into a QImage, with libheif opened at run time. The
 * path overload opens the file and hands it to the device overload, which fetches the function
 * table, has libheif pull bytes through the reader callbacks, checks the declared size, decodes,
 * and copies the pixels out. The function table is shared by all callers and filled once. Failures
 * come back as a null image, and several of them leave a warning in the log.
 */
#include "features/preview/HeicImage.h"

#include "platform/RegularFile.h"
#include "shared/components/UiLog.h"

#include <QFile>
#include <QLibrary>

#include <libheif/heif.h>

#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace HeicImage {

namespace {

// Opened at the first photo rather than linked: the decoder and its codecs are large, and
// most sessions never show a HEIC file.
struct Api {
    decltype(&heif_context_alloc) contextAlloc = nullptr;
    decltype(&heif_context_free) contextFree = nullptr;
    decltype(&heif_context_read_from_reader) readFromReader = nullptr;
    decltype(&heif_context_get_primary_image_handle) primaryHandle = nullptr;
    decltype(&heif_image_handle_release) handleRelease = nullptr;
    decltype(&heif_image_handle_get_width) handleWidth = nullptr;
    decltype(&heif_image_handle_get_height) handleHeight = nullptr;
    decltype(&heif_decode_image) decodeImage = nullptr;
    decltype(&heif_image_get_plane_readonly) planeReadonly = nullptr;
    decltype(&heif_image_get_width) imageWidth = nullptr;
    decltype(&heif_image_get_height) imageHeight = nullptr;
    decltype(&heif_image_release) imageRelease = nullptr;

    // A single missing function makes the table unusable, so decode() needs no null check before
    // each call through it.
    bool complete() const
    {
        return contextAlloc && contextFree && readFromReader && primaryHandle && handleRelease && handleWidth
            && handleHeight && decodeImage && planeReadonly && imageWidth && imageHeight && imageRelease;
    }
};

const Api* api()
{
    // Filled once even when several threads decode their first photo together. A failed load is
    // not tried again: the table stays incomplete, later calls get null, and the warning is logged
    // once.
    static Api loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        // The 1 is the library's major version, whose signatures the header gave at build time.
        // The local QLibrary does not unload the library when it is destroyed, so the pointers
        // outlive this block.
        QLibrary library(u"heif"_s, 1);
        if (!library.load()) {
            qCWarning(lcUi) << "HEIC photos cannot be shown:" << library.errorString();
            return;
        }
        // The cast takes its type from the slot itself, so the name is the one thing to match by
        // hand. A name the library does not have leaves the slot null, for complete() to find.
        const auto get = [&library](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library.resolve(name));
        };
        get(loaded.contextAlloc, "heif_context_alloc");
        get(loaded.contextFree, "heif_context_free");
        get(loaded.readFromReader, "heif_context_read_from_reader");
        get(loaded.primaryHandle, "heif_context_get_primary_image_handle");
        get(loaded.handleRelease, "heif_image_handle_release");
        get(loaded.handleWidth, "heif_image_handle_get_width");
        get(loaded.handleHeight, "heif_image_handle_get_height");
        get(loaded.decodeImage, "heif_decode_image");
        get(loaded.planeReadonly, "heif_image_get_plane_readonly");
        get(loaded.imageWidth, "heif_image_get_width");
        get(loaded.imageHeight, "heif_image_get_height");
        get(loaded.imageRelease, "heif_image_release");
        if (!loaded.complete())
            qCWarning(lcUi) << "HEIC photos cannot be shown: the decoder library lacks functions";
    });
    return loaded.complete() ? &loaded : nullptr;
}

// The decoder reads through these from the open device, as far as it needs.
int64_t position(void* device) { return static_cast<QIODevice*>(device)->pos(); }

// libheif takes 0 for success. A short read counts as a failure, since the decoder would otherwise
// use bytes that were never filled in.
int read(void* data, size_t size, void* device)
{
    auto* file = static_cast<QIODevice*>(device);
    return file->read(static_cast<char*>(data), qint64(size)) == qint64(size) ? 0 : -1;
}

int seek(int64_t position, void* device) { return static_cast<QIODevice*>(device)->seek(position) ? 0 : -1; }

// Asking for exactly the end is fine: in a file of 1000 bytes, 1000 is reached and 1001 lies
// beyond the end.
heif_reader_grow_status waitForSize(int64_t size, void* device)
{
    // A plain file does not grow while it is read.
    return size <= static_cast<QIODevice*>(device)->size() ? heif_reader_grow_status_size_reached
                                                            : heif_reader_grow_status_size_beyond_eof;
}

// The leading 1 is the version of the reader interface, and the callbacks follow in the order the
// struct declares them.
constexpr heif_reader deviceReader{1, &position, &read, &seek, &waitForSize};

} // namespace

QImage decode(const QString& path)
{
    QFile file;
    if (!RegularFile::open(file, path))
        return {};
    return decode(file);
}

QImage decode(QIODevice& file)
{
    const Api* heif = api();
    if (!heif)
        return {};
    // The context, handle and image are declared in this order so that they are released in
    // reverse, the context last.
    const std::unique_ptr<heif_context, decltype(heif->contextFree)> context(heif->contextAlloc(), heif->contextFree);
    if (!context)
        return {};
    // The reader needs a device that can seek and knows its size, which a pipe or socket does not.
    // The rewind lets a caller pass a file it has already read from.
    if (!file.isOpen() || file.isSequential() || !file.seek(0))
        return {};
    heif_error error = heif->readFromReader(context.get(), &deviceReader, &file, nullptr);
    if (error.code != heif_error_Ok) {
        qCWarning(lcUi) << "could not read the HEIC file" << error.message;
        return {};
    }
    heif_image_handle* rawHandle = nullptr;
    error = heif->primaryHandle(context.get(), &rawHandle);
    // Owned before the error is looked at, so that no return below can leak it.
    const std::unique_ptr<const heif_image_handle, decltype(heif->handleRelease)> handle(rawHandle,
                                                                                       heif->handleRelease);
    if (error.code != heif_error_Ok || !handle)
        return {};
    // The size the file declares, read from its header: decoding takes several times the
    // picture's own memory, so a picture past the cap is refused before it starts.
    const qint64 declaredWidth = heif->handleWidth(handle.get());
    const qint64 declaredHeight = heif->handleHeight(handle.get());
    // The sides are checked first, and the product is taken in 64 bits. 8064 x 6048 is 48,771,072
    // pixels and passes; 10000 x 6000 has allowed sides but 60,000,000 pixels, and is refused.
    if (declaredWidth <= 0 || declaredHeight <= 0 || declaredWidth > maxSide || declaredHeight > maxSide
        || declaredWidth * declaredHeight > maxPixels) {
        qCWarning(lcUi) << "the HEIC image is too large to show:" << declaredWidth << declaredHeight;
        return {};
    }
    heif_image* rawImage = nullptr;
    // Interleaved RGBA gives one plane of four bytes a pixel, the layout Format_RGBA8888 expects
    // below.
    error = heif->decodeImage(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    const std::unique_ptr<const heif_image, decltype(heif->imageRelease)> image(rawImage, heif->imageRelease);
    if (error.code != heif_error_Ok || !image) {
        qCWarning(lcUi) << "could not decode the HEIC file" << error.message;
        return {};
    }
    // The plane's own size, which a file may make differ from the one it declares.
    const int width = heif->imageWidth(image.get(), heif_channel_interleaved);
    const int height = heif->imageHeight(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* data = heif->planeReadonly(image.get(), heif_channel_interleaved, &stride);
    // The order matters: once the area is within the cap and the height is at least 1, width * 4
    // is at most 200,000,000 and fits an int. A shorter stride would make QImage read past the
    // rows.
    if (!data || width <= 0 || height <= 0 || qint64(width) * height > maxPixels || stride < width * 4)
        return {};
    // A deep copy: the plane goes with the decoded image.
    return QImage(data, width, height, stride, QImage::Format_RGBA8888).copy();
}

} // namespace HeicImage
