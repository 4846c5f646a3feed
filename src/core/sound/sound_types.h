#pragma once
// The short sounds of the program and what each one is: its file among the application's assets,
// its gain, the player it plays on, and whether the busy status silences it.
#include <QByteArray>
#include <QList>
#include <QString>

enum class SoundType {
    micMuted,
    micUnmuted,
    soundDeafen,
    soundUndeafen,
    userJoinedChannel,
    userLeftChannel,
    newMessage,
    streamStarted,
    voiceChannelJoined,
    voiceChannelLeft,
    pttOn,
    pttOff,
    sparksThunder,
    sparksRumble1,
    sparksRumble2,
    sparksRumble3,
    sparksStrike2,
    sparksStrike3,
    sparksStrike4,
    forgeRing1,
    forgeRing2,
    forgeRing3,
    forgeThunder,
    petPurr,
    petYawn,
    petDrumroll,
    petHowl,
    petCheer,
};

namespace sounds {

// Which player a sound starts on. Starting a sound on a player ends what it played: the everyday
// sounds cut each other off, each forge sound has a player of its own (they sound together), and
// the pet sounds cut only each other off.
enum class Group { shared, ownPerValue, pet };

struct Spec
{
    const char *asset; // path under the application's assets
    double gain;
    Group group;
    bool silencedWhenBusy;
};

const Spec &specOf(SoundType type);
// Every sound, in the order of the enumeration.
const QList<SoundType> &allSounds();
// The asset path of `type`, e.g. "assets/sounds/mic_muted.ogg".
QString assetOf(SoundType type);
// The name of the player `type` starts on.
QString playerOf(SoundType type);

// Where a sound comes from: an application asset (its path, beginning with "assets/") or bytes in
// memory (a sound of the user's own).
struct SoundSource
{
    QString asset;
    QByteArray bytes;
    QString mimeType;

    bool isEmpty() const { return asset.isEmpty() && bytes.isEmpty(); }
};

} // namespace sounds
