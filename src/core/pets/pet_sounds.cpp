/*
 * Maps a trick's name to its notification sound and leaves playing, stopping and loading to the
 * sound service.
 */
#include "core/pets/pet_sounds.h"

#include "core/focus/app_focus.h"
#include "core/sound/sound_notification_service.h"

std::optional<SoundType> PetSounds::typeOf(const QString &trick)
{
    if (trick == QLatin1String("purr"))
        return SoundType::petPurr;
    if (trick == QLatin1String("yawn"))
        return SoundType::petYawn;
    if (trick == QLatin1String("drumroll"))
        return SoundType::petDrumroll;
    if (trick == QLatin1String("howl"))
        return SoundType::petHowl;
    if (trick == QLatin1String("cheer"))
        return SoundType::petCheer;
    return std::nullopt;
}

bool PetSounds::play(const QString &trick)
{
    const auto type = typeOf(trick);
    // A trick that comes during a pause is dropped, not kept for later; the service's own answer
    // decides the result otherwise.
    if (!type || m_focus.isPaused())
        return false;
    return m_sounds.play(*type);
}

void PetSounds::stop()
{
    m_sounds.stopPet();
}

void PetSounds::preload()
{
    m_sounds.preload();
}
