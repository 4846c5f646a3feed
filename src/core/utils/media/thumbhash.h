#pragma once
// ThumbHash: a compact placeholder code for an image (at most 100 x 100 pixels in), decoded into a
// blurred picture of at most 32 x 32 pixels. Bit-exact with the published algorithm.
#include <QByteArray>
#include <QString>

#include <optional>

struct ThumbHashImage
{
    int width = 0;   // 1..32
    int height = 0;  // 1..32
    QByteArray rgba; // width * height * 4 bytes, rows top to bottom, not premultiplied
};

namespace media {

// The hash of a non-premultiplied RGBA picture as standard base64 with padding; none when the
// size is outside 1..100 on either side or `rgba` holds fewer than width * height * 4 bytes.
std::optional<QString> encodeThumbHash(int width, int height, const QByteArray &rgba);
// The raw hash bytes (for callers that keep them unencoded).
std::optional<QByteArray> encodeThumbHashBytes(int width, int height, const QByteArray &rgba);
// Standard or URL-safe base64, padding optional; none for malformed text or a hash outside
// 5..64 bytes. Bytes the algorithm reads past the end of the hash count as 0.
std::optional<ThumbHashImage> decodeThumbHash(const QString &text);
std::optional<ThumbHashImage> decodeThumbHashBytes(const QByteArray &hash);
// Width over height of the original picture as the hash stores it; 1 for a degenerate hash.
double thumbHashAspectRatio(const QByteArray &hash);

} // namespace media
