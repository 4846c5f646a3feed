#pragma once
// What a control shows a network picture from: its URL and whether only its first frame may show.
// Pictures are decoded to their first frame by the image cache; the flag records whether a player
// of animated pictures may move them.
#include <QString>
#include <QUrl>

struct ImageSource
{
    QUrl url;
    bool firstFrameOnly = false;
    friend bool operator==(const ImageSource &, const ImageSource &) = default;
};

namespace StillImage {

// `source` unchanged when `animate` is on (the caller's choice; offgrid mode always animates) or
// for a URL whose lower-cased path ends with ".anim.gif"; otherwise a first-frame-only copy of it.
ImageSource maybe(const ImageSource &source, bool animate);

} // namespace StillImage
