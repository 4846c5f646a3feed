#pragma once
// The sounds of the pet's sound tricks, played through the notification sounds (the pet sounds
// cut only each other off). Nothing plays while the window is paused (AppFocus).
#include <QString>

#include <optional>

#include "core/sound/sound_types.h"

class AppFocus;
class SoundNotificationService;

class PetSounds
{
public:
    PetSounds(SoundNotificationService &sounds, AppFocus &focus) : m_sounds(sounds), m_focus(focus) {}

    // The sound of a sound trick ("purr", "yawn", "drumroll", "howl", "cheer"); none otherwise.
    static std::optional<SoundType> typeOf(const QString &trick);
    // Starts the trick's sound; false when it has none or the window is paused.
    bool play(const QString &trick);
    // Stops the pet sound in progress.
    void stop();
    // Loads the five sounds ahead of their first use.
    void preload();

private:
    SoundNotificationService &m_sounds;
    AppFocus &m_focus;
};
