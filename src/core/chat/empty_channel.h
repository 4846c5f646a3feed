#pragma once
// What an empty channel shows in place of its messages: nothing until the server's member count
// is known; for a server the user is alone on and may invite to, the invitation with its ways out;
// else the greeting with its first steps. The Discord import is offered to managers of a server
// the bridge answers for, in place of the chips.
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace empty_channel {

struct Inputs
{
    std::optional<int> memberCount; // none until the first member load ends
    bool serverLoaded = false;      // the server's record came
    qint64 permissions = 0;         // the user's bits in the channel
    bool bridgeAvailable = false;   // the import bridge answered
    bool canAttachFiles = false;
};

enum class Variant { blank, lonely, regular };
enum class Chip { waveHello, rollDice, dropGif };

struct Shape
{
    Variant variant = Variant::blank;
    bool bridgeOffer = false;
    QList<Chip> chips; // the regular variant's, in order; empty when the bridge offer stands there

    bool operator==(const Shape &) const = default;
};

Shape shapeOf(const Inputs &in);

// The chip's translation key and what its emoji is.
QString chipKey(Chip chip);
QString chipEmoji(Chip chip);

} // namespace empty_channel
