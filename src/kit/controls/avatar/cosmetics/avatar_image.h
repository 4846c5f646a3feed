#pragma once
// Whether a user's picture may move: a registered user picture holds still unless its owner's
// animation time is still ahead.
#include "kit/images/image_source.h"

class WornCosmetics;

namespace cosmetics {

// `source`, or a first-frame-only copy when `url` is a user's picture registered in `worn`, its
// path does not end with ".anim.gif" and the owner's animation time is absent or past. Never wraps
// in offgrid mode.
ImageSource avatarImageProvider(const QString &url, const ImageSource &source, const WornCosmetics &worn,
                                bool offgrid);

} // namespace cosmetics
