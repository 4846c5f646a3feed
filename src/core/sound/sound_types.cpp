/*
 * Keeps the sound table and answers each lookup from it. specOf uses the enumerator's value as the
 * row index, assetOf and playerOf go through specOf, and allSounds walks the row numbers back into
 * enumerators. Row order and enumeration order must therefore match. The table is constant, so no
 * lookup depends on an earlier call.
 */
#include "core/sound/sound_types.h"

#include <array>

namespace sounds {
namespace {

using G = Group;

// Rows are matched by position only. A sound inserted in the enumeration needs its row at the same
// place and a larger array size; otherwise later sounds silently take their neighbour's file and
// gain.
constexpr std::array<Spec, 28> kSpecs{{
    {"assets/sounds/mic_muted.ogg", 1.0, G::shared, false},
    {"assets/sounds/mic_unmuted.ogg", 0.91, G::shared, false},
    {"assets/sounds/deafen.ogg", 1.0, G::shared, false},
    {"assets/sounds/undeafen.ogg", 0.91, G::shared, false},
    {"assets/sounds/user_joined.ogg", 0.32, G::shared, true},
    {"assets/sounds/user_left.ogg", 1.0, G::shared, true},
    {"assets/sounds/new_message.ogg", 1.0, G::shared, true},
    {"assets/sounds/stream_started.ogg", 0.38, G::shared, true},
    {"assets/sounds/voice_channel_joined.ogg", 0.32, G::shared, false},
    {"assets/sounds/voice_channel_left.ogg", 0.46, G::shared, false},
    {"assets/sounds/ptt_on.ogg", 0.2, G::shared, false},
    {"assets/sounds/ptt_off.ogg", 0.1, G::shared, false},
    {"assets/sounds/sparks_thunder.ogg", 0.81, G::shared, true},
    {"assets/sounds/sparks_rumble_1.ogg", 0.1, G::shared, true},
    {"assets/sounds/sparks_rumble_2.ogg", 0.1, G::shared, true},
    {"assets/sounds/sparks_rumble_3.ogg", 0.15, G::shared, true},
    {"assets/sounds/sparks_crack_2.ogg", 0.37, G::shared, true},
    {"assets/sounds/sparks_crack_3.ogg", 0.48, G::shared, true},
    {"assets/sounds/sparks_crack_4.ogg", 0.56, G::shared, true},
    {"assets/sounds/forge_ring_1.ogg", 0.4, G::ownPerValue, true},
    {"assets/sounds/forge_ring_2.ogg", 0.28, G::ownPerValue, true},
    {"assets/sounds/forge_ring_3.ogg", 0.25, G::ownPerValue, true},
    {"assets/sounds/forge_thunder.ogg", 0.45, G::ownPerValue, true},
    {"assets/pets/sounds/purr.ogg", 0.56, G::pet, true},
    {"assets/pets/sounds/yawn.ogg", 0.1, G::pet, true},
    {"assets/pets/sounds/drumroll.ogg", 0.12, G::pet, true},
    {"assets/pets/sounds/howl.ogg", 0.11, G::pet, true},
    {"assets/pets/sounds/cheer.ogg", 0.12, G::pet, true},
}};

} // namespace

const Spec &specOf(SoundType type)
{
    // at() throws std::out_of_range for a value without a row, instead of reading past the table.
    return kSpecs.at(static_cast<size_t>(type));
}

const QList<SoundType> &allSounds()
{
    // Built on the first call and shared by later ones, so the returned reference stays valid.
    static const QList<SoundType> all = [] {
        QList<SoundType> out;
        for (size_t i = 0; i < kSpecs.size(); ++i)
            out << static_cast<SoundType>(i);
        return out;
    }();
    return all;
}

QString assetOf(SoundType type)
{
    return QString::fromLatin1(specOf(type).asset);
}

QString playerOf(SoundType type)
{
    switch (specOf(type).group) {
    case Group::shared:
        return QStringLiteral("shared");
    case Group::pet:
        return QStringLiteral("pet");
    case Group::ownPerValue:
        break;
    }
    // The enumerator's number makes the name unique: forgeRing1 is value 19 and gets "forge-19".
    return QStringLiteral("forge-%1").arg(static_cast<int>(type));
}

} // namespace sounds
