/*
 * Turns a HEIC photo into JPEG bytes, or gives no value when the input is not HEIC or a step
 * fails. convertHeicToJpegImpl checks the format and hands the work to a pool thread, where
 * heicToJpegBlocking reads, bounds, decodes, flattens and encodes the picture. The libheif
 * functions are reached through one table of pointers, filled on first use and shared by the whole
 * process. The deleters behind HeifPtr call through that table too, so nothing may be wrapped in a
 * HeifPtr before the table is known to be loaded.
 */
#include <QBuffer>
#include <QImage>
#include <QLibrary>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <libheif/heif.h>

#include <memory>

#include "core/base/log.h"
#include "core/bubbles/media_safety.h"
#include "core/utils/media/attachment_helpers.h"

namespace media {

namespace {

// On Qt's scale of 0 to 100; a higher value keeps more detail and makes a larger file.
constexpr int kJpegQuality = 90;

// libheif and the codecs it links (several MiB of mapped code) load on the first HEIC photo,
// not with the program.
struct HeifCalls
{
    // decltype takes the signature from the libheif header without calling the function, so the
    // compiler still checks the calls while the program needs no link to the library.
    decltype(&::heif_context_alloc) contextAlloc = nullptr;
    decltype(&::heif_context_free) contextFree = nullptr;
    decltype(&::heif_context_set_maximum_image_size_limit) setMaximumImageSize = nullptr;
    decltype(&::heif_context_read_from_memory_without_copy) readFromMemory = nullptr;
    decltype(&::heif_context_get_primary_image_handle) primaryImageHandle = nullptr;
    decltype(&::heif_image_handle_release) handleRelease = nullptr;
    decltype(&::heif_image_handle_get_width) handleWidth = nullptr;
    decltype(&::heif_image_handle_get_height) handleHeight = nullptr;
    decltype(&::heif_decoding_options_alloc) optionsAlloc = nullptr;
    decltype(&::heif_decoding_options_free) optionsFree = nullptr;
    decltype(&::heif_decode_image) decodeImage = nullptr;
    decltype(&::heif_image_release) imageRelease = nullptr;
    decltype(&::heif_image_get_width) imageWidth = nullptr;
    decltype(&::heif_image_get_height) imageHeight = nullptr;
    decltype(&::heif_image_get_plane_readonly) planeReadonly = nullptr;
    bool loaded = false;
};

// The static is initialised once and C++ makes other threads wait for that, so conversions on
// several pool threads share one finished table. A failed load is kept as well: later calls see
// `loaded` false and do not try again.
const HeifCalls &heif()
{
    static const HeifCalls calls = [] {
        HeifCalls c;
        static QLibrary lib(QStringLiteral("heif"), 1);
        if (!lib.load()) {
            qCDebug(lcAttachments).noquote() << "[attachment] the HEIF library could not be loaded:"
                                             << lib.errorString();
            return c;
        }
        bool all = true;
        const auto resolve = [&](auto &fn, const char *name) {
            // `fn` is a reference to a field, so the reference is stripped to get the plain
            // pointer type for the cast.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(lib.resolve(name));
            all = all && fn != nullptr;
        };
        resolve(c.contextAlloc, "heif_context_alloc");
        resolve(c.contextFree, "heif_context_free");
        resolve(c.setMaximumImageSize, "heif_context_set_maximum_image_size_limit");
        resolve(c.readFromMemory, "heif_context_read_from_memory_without_copy");
        resolve(c.primaryImageHandle, "heif_context_get_primary_image_handle");
        resolve(c.handleRelease, "heif_image_handle_release");
        resolve(c.handleWidth, "heif_image_handle_get_width");
        resolve(c.handleHeight, "heif_image_handle_get_height");
        resolve(c.optionsAlloc, "heif_decoding_options_alloc");
        resolve(c.optionsFree, "heif_decoding_options_free");
        resolve(c.decodeImage, "heif_decode_image");
        resolve(c.imageRelease, "heif_image_release");
        resolve(c.imageWidth, "heif_image_get_width");
        resolve(c.imageHeight, "heif_image_get_height");
        resolve(c.planeReadonly, "heif_image_get_plane_readonly");
        // One missing function leaves `loaded` false even though other pointers are set, so
        // callers test this flag and not single pointers.
        c.loaded = all;
        if (!all)
            qCDebug(lcAttachments).noquote() << "[attachment] the HEIF library lacks an expected function";
        return c;
    }();
    return calls;
}

// unique_ptr skips its deleter for a null pointer, so these run for real objects only.
struct HeifFree
{
    void operator()(heif_context *c) const { heif().contextFree(c); }
    void operator()(heif_image_handle *h) const { heif().handleRelease(h); }
    void operator()(heif_image *i) const { heif().imageRelease(i); }
    void operator()(heif_decoding_options *o) const { heif().optionsFree(o); }
};
template <typename T> using HeifPtr = std::unique_ptr<T, HeifFree>;

// True means failure, so a caller can make the call and leave in one `if`. Code 2 with subcode 0
// in the step "read" logs "HEIF read failed: code 2.0".
bool failed(const heif_error &error, const char *step)
{
    if (error.code == heif_error_Ok)
        return false;
    qCDebug(lcAttachments).noquote() << QStringLiteral("[attachment] HEIF %1 failed: code %2.%3")
                                            .arg(QLatin1String(step))
                                            .arg(int(error.code))
                                            .arg(int(error.subcode));
    return true;
}

// Blocks for the whole conversion. The HeifPtr locals are destroyed in reverse order (image,
// options, handle, context), so the context goes last on every return path.
std::optional<QByteArray> heicToJpegBlocking(const QByteArray &bytes)
{
    const HeifCalls &calls = heif();
    if (!calls.loaded)
        return std::nullopt;
    HeifPtr<heif_context> context(calls.contextAlloc());
    if (!context)
        return std::nullopt;
    // Set before the read, so that the limit already holds while libheif parses the file.
    calls.setMaximumImageSize(context.get(), bubbles::kMaxDecodeSide);
    // libheif keeps pointing into `bytes` instead of copying it, so the array must stay alive and
    // unchanged for as long as the context does.
    if (failed(calls.readFromMemory(context.get(), bytes.constData(), size_t(bytes.size()),
                                                          nullptr),
               "read"))
        return std::nullopt;
    heif_image_handle *rawHandle = nullptr;
    if (failed(calls.primaryImageHandle(context.get(), &rawHandle), "primary image"))
        return std::nullopt;
    HeifPtr<heif_image_handle> handle(rawHandle);
    // Held in 64 bits so that the product below cannot overflow an int: 50000 x 50000 is 2.5
    // billion, past the int maximum of about 2.147 billion. The check comes before the decode, so
    // a refused picture costs no pixel memory.
    const qint64 width = calls.handleWidth(handle.get());
    const qint64 height = calls.handleHeight(handle.get());
    if (width <= 0 || height <= 0 || width > bubbles::kMaxDecodeSide || height > bubbles::kMaxDecodeSide ||
        width * height > bubbles::kMaxDecodePixels) {
        qCDebug(lcAttachments).noquote()
            << QStringLiteral("[attachment] HEIF picture of %1x%2 is past the decode bound").arg(width).arg(height);
        return std::nullopt;
    }
    HeifPtr<heif_decoding_options> options(calls.optionsAlloc());
    heif_image *rawImage = nullptr;
    if (failed(calls.decodeImage(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                                 options.get()),
               "decode"))
        return std::nullopt;
    HeifPtr<heif_image> image(rawImage);
    // Measured on the decoded image, not the handle, because the QImage below wraps exactly this
    // buffer.
    const int w = calls.imageWidth(image.get(), heif_channel_interleaved);
    const int h = calls.imageHeight(image.get(), heif_channel_interleaved);
    int stride = 0;
    // The stride is the byte distance between rows and may include padding: a row 3 pixels wide
    // holds 12 bytes of RGBA but may take up 16. Assuming w * 4 would then skew the picture.
    const uint8_t *plane = calls.planeReadonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane || w <= 0 || h <= 0)
        return std::nullopt;
    // The plane belongs to the libheif image; draw it onto white before that goes.
    const QImage decoded(plane, w, h, stride, QImage::Format_RGBA8888);
    // JPEG has no alpha channel, so transparency is blended into white here. A black pixel with
    // alpha 128 comes out as a mid grey of about 127. The result is null if the memory cannot be
    // had.
    QImage flat(w, h, QImage::Format_RGB32);
    if (flat.isNull())
        return std::nullopt;
    flat.fill(Qt::white);
    {
        // The inner block ends the painter before `flat` is saved.
        QPainter painter(&flat);
        painter.drawImage(0, 0, decoded);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!flat.save(&buffer, "JPEG", kJpegQuality))
        return std::nullopt;
    return jpeg;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> convertHeicToJpegImpl(QByteArray bytes)
{
    // Tested before the worker starts, so other formats neither load libheif nor take up a pool
    // thread.
    if (detectFileFormat(bytes) != QLatin1String("heic"))
        co_return std::nullopt;
    try {
        // The lambda holds its own QByteArray, which shares the data and keeps it alive for the
        // no-copy read on the worker.
        auto future = QtConcurrent::run([bytes] { return heicToJpegBlocking(bytes); });
        auto result = co_await future;
        co_return result;
    } catch (const std::exception &e) {
        qCDebug(lcAttachments).noquote() << "[attachment] HEIF would not convert:" << e.what();
        co_return std::nullopt;
    }
}

} // namespace media
