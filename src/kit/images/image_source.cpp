/*
 * Chooses between a picture's full and first-frame-only source; the caller's own value stays
 * untouched.
 */
#include "kit/images/image_source.h"

namespace StillImage {

ImageSource maybe(const ImageSource &source, bool animate)
{
    if (animate || source.url.path().toLower().endsWith(QLatin1String(".anim.gif")))
        return source;
    ImageSource still = source;
    still.firstFrameOnly = true;
    return still;
}

} // namespace StillImage
