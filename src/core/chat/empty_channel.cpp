/*
 * shapeOf settles the variant, the import offer and the chips from its inputs alone, and chipKey
 * and chipEmoji turn a chip into its key and its picture.
 */
#include "core/chat/empty_channel.h"

#include "core/utils/permissions/permissions.h"

namespace empty_channel {

Shape shapeOf(const Inputs &in)
{
    Shape shape;
    // A missing count leaves the blank shape, while a count of 0 is a known one and ends in the
    // regular variant.
    if (!in.memberCount)
        return shape;
    // True when at least one of the given bits is set, so an administrator passes without the
    // specific permission.
    const auto holds = [&](qint64 bits) { return (in.permissions & bits) != 0; };
    shape.bridgeOffer = holds(permissions::kAdministrator | permissions::kManageServer) && in.bridgeAvailable;
    const bool alone =
        *in.memberCount == 1 && in.serverLoaded && holds(permissions::kAdministrator | permissions::kCreateInvite);
    // The lonely variant keeps the bridge offer decided above but returns before chips are added.
    if (alone) {
        shape.variant = Variant::lonely;
        return shape;
    }
    shape.variant = Variant::regular;
    if (!shape.bridgeOffer) {
        shape.chips = {Chip::waveHello, Chip::rollDice};
        if (in.canAttachFiles)
            shape.chips.append(Chip::dropGif);
    }
    return shape;
}

QString chipKey(Chip chip)
{
    switch (chip) {
    case Chip::waveHello:
        return QStringLiteral("chip_wave_hello");
    case Chip::rollDice:
        return QStringLiteral("chip_roll_dice");
    case Chip::dropGif:
        return QStringLiteral("chip_drop_gif");
    }
    return {};
}

QString chipEmoji(Chip chip)
{
    switch (chip) {
    case Chip::waveHello:
        return QStringLiteral("\U0001F44B");
    case Chip::rollDice:
        return QStringLiteral("\U0001F3B2");
    case Chip::dropGif:
        return QStringLiteral("\U0001F5BC\uFE0F"); // framed picture, shown as an emoji
    }
    return {};
}

} // namespace empty_channel
