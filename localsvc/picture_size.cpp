#include "picture_size.h"

namespace localsvc {
// Readers of the header's integers (named, so they stay apart from other files' helpers in a
// unity batch).
namespace picture_header {
quint32 be16(const QByteArray &b, qsizetype at)
{
    return (quint32(quint8(b[at])) << 8) | quint8(b[at + 1]);
}
quint32 le16(const QByteArray &b, qsizetype at)
{
    return quint8(b[at]) | (quint32(quint8(b[at + 1])) << 8);
}
quint32 le24(const QByteArray &b, qsizetype at)
{
    return le16(b, at) | (quint32(quint8(b[at + 2])) << 16);
}
quint32 be32(const QByteArray &b, qsizetype at)
{
    return (be16(b, at) << 16) | be16(b, at + 2);
}

std::optional<QSize> jpegSize(const QByteArray &b)
{
    qsizetype at = 2;
    while (at + 9 < b.size()) {
        if (quint8(b[at]) != 0xFF)
            return std::nullopt;
        const quint8 marker = quint8(b[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        const quint32 length = be16(b, at + 2);
        // Start of frame: every SOFn but the Huffman, arithmetic-coding and JPEG-extension markers.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return QSize(int(be16(b, at + 7)), int(be16(b, at + 5)));
        if (length < 2)
            return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}
} // namespace picture_header

std::optional<QSize> pictureSize(const QByteArray &b)
{
    using namespace picture_header;
    if (b.startsWith("\x89PNG\r\n\x1a\n") && b.size() >= 24 && b.mid(12, 4) == "IHDR") {
        const quint32 w = be32(b, 16), h = be32(b, 20);
        if (w > 0x7fffffff || h > 0x7fffffff)
            return std::nullopt;
        return QSize(int(w), int(h));
    }
    if ((b.startsWith("GIF87a") || b.startsWith("GIF89a")) && b.size() >= 10)
        return QSize(int(le16(b, 6)), int(le16(b, 8)));
    if (b.startsWith("\xff\xd8\xff"))
        return jpegSize(b);
    if (b.startsWith("RIFF") && b.mid(8, 4) == "WEBP" && b.size() >= 30) {
        const QByteArray chunk = b.mid(12, 4);
        if (chunk == "VP8 ")
            return QSize(int(le16(b, 26) & 0x3fff), int(le16(b, 28) & 0x3fff));
        if (chunk == "VP8L" && b[20] == '\x2f') {
            const quint32 bits = le16(b, 21) | (le16(b, 23) << 16);
            return QSize(int((bits & 0x3fff) + 1), int(((bits >> 14) & 0x3fff) + 1));
        }
        if (chunk == "VP8X")
            return QSize(int(le24(b, 24) + 1), int(le24(b, 27) + 1));
    }
    return std::nullopt;
}

std::optional<GifFrames> gifFrames(const QByteArray &b)
{
    using namespace picture_header;
    if (!(b.startsWith("GIF87a") || b.startsWith("GIF89a")) || b.size() < 13)
        return std::nullopt;
    const auto tableSize = [](quint8 flags) { return flags & 0x80 ? 3 * (qsizetype(2) << (flags & 7)) : 0; };
    // Data sub-blocks from `at` to their empty end; the position after it, or -1.
    const auto skipBlocks = [&b](qsizetype at) -> qsizetype {
        while (at < b.size()) {
            const quint8 length = quint8(b[at]);
            ++at;
            if (length == 0)
                return at;
            at += length;
        }
        return -1;
    };
    GifFrames out;
    qsizetype at = 13 + tableSize(quint8(b[10]));
    while (at >= 0 && at < b.size()) {
        const quint8 kind = quint8(b[at]);
        if (kind == 0x3B) // the trailer
            return out;
        if (kind == 0x21) { // an extension: its label, then its blocks
            at = at + 2 <= b.size() ? skipBlocks(at + 2) : -1;
            continue;
        }
        if (kind != 0x2C || at + 11 > b.size())
            return std::nullopt;
        ++out.count;
        out.largest = out.largest.expandedTo(QSize(int(le16(b, at + 5)), int(le16(b, at + 7))));
        // The descriptor, its own colour table, the code size byte, then the image's blocks.
        at = skipBlocks(at + 10 + tableSize(quint8(b[at + 9])) + 1);
    }
    return std::nullopt;
}

} // namespace localsvc
