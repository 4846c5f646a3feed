#pragma once
// The pixel size a PNG, GIF, JPEG or WebP file declares in its header, read without decoding it,
// so an upload can be refused for its size before anything of it is drawn.
#include <QByteArray>
#include <QSize>

#include <optional>

namespace localsvc {

// None for another format or a header cut short.
std::optional<QSize> pictureSize(const QByteArray &file);

} // namespace localsvc
