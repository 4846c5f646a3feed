/*
 * Chooses between handing an image source back unchanged and returning a copy limited to its first
 * frame.
 */
#include "kit/controls/avatar/cosmetics/avatar_image.h"

#include "core/base/clock.h"
#include "core/services/cosmetics/worn_cosmetics.h"

namespace cosmetics {

ImageSource avatarImageProvider(const QString &url, const ImageSource &source, const WornCosmetics &worn,
                                bool offgrid)
{
    if (offgrid)
        return source;
    const auto owner = worn.avatarOwnerOf(url);
    // Only the path is compared, in lower case, so a query after ".anim.gif" does not matter.
    if (!owner || QUrl(url).path().toLower().endsWith(QLatin1String(".anim.gif")))
        return source;
    const auto until = worn.avatarAnimatedUntil(*owner);
    // An end time equal to the present moment already counts as past.
    if (until && until->toMSecsSinceEpoch() > QDateTime::currentMSecsSinceEpoch())
        return source;
    ImageSource still = source;
    still.firstFrameOnly = true;
    return still;
}

} // namespace cosmetics
