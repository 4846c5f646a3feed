#pragma once
// The pixel size a PNG, GIF, JPEG or WebP file declares in its header, read without decoding it,
// so an upload can be refused for its size before anything of it is drawn.
#include <QByteArray>
#include <QSize>

#include <optional>

namespace localsvc {

// None for another format or a header cut short.
std::optional<QSize> pictureSize(const QByteArray &file);

struct GifFrames
{
    int count = 0;
    QSize largest; // the widest and the tallest frame's sides
};
// The frames of a GIF, walked block by block; none for another format or a file cut short or
// malformed.
std::optional<GifFrames> gifFrames(const QByteArray &file);

} // namespace localsvc
