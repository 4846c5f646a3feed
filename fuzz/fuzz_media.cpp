// Attachment bytes as a user or a peer hands them over: format sniffing, image dimensions from
// the headers, JPEG repair and ThumbHash decoding; the first bytes also size a ThumbHash encode.
#include "core/utils/media/attachment_helpers.h"
#include "core/utils/media/thumbhash.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const QString format = media::detectFileFormat(bytes);
    if (format.isEmpty())
        __builtin_trap(); // always one of the named formats
    if (const auto dims = media::imageDimensions(bytes); dims && (dims->width < 0 || dims->height < 0))
        __builtin_trap();
    const QByteArray repaired = media::repairTruncatedImage(bytes);
    if (!repaired.startsWith(bytes))
        __builtin_trap(); // repair only ever appends

    if (const auto image = media::decodeThumbHashBytes(bytes);
        image && qsizetype(image->width) * image->height * 4 != image->rgba.size())
        __builtin_trap();
    media::thumbHashAspectRatio(bytes);
    media::decodeThumbHash(QString::fromLatin1(bytes));

    // Width and height from the first two bytes, the rest as pixels (whatever their count).
    if (size >= 2)
        media::encodeThumbHash(data[0], data[1], bytes.mid(2));
    return 0;
}
