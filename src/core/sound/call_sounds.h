#pragma once
// The tones of calls between users. The callee hears a ring tone while a call waits for an answer,
// the caller a ringback tone while the other side is rung. Each tone is one of eleven built-in
// ringtones or the user's own sound, chosen in the call-sound setting and kept in the device
// settings (CallSounds); CallRingtone loops the tone and plays the setting's previews on a player
// of its own, at the choice's gain times the notification volume.
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/sound/sound_types.h"

class DeviceSettingsStore;
class SoundNotificationService;
class SoundSink;

enum class CallTone { ring, ringback };

class CallSounds
{
public:
    static constexpr qsizetype kMaxCustomBytes = 3 * 1024 * 1024;
    static inline const QString kCustom = QStringLiteral("custom");
    static inline const QString kDefault = QStringLiteral("Pyxis");

    explicit CallSounds(DeviceSettingsStore &store) : m_store(store) {}

    // The built-in ringtones, in the order the setting lists them.
    static const QStringList &builtIn();

    // The effective choices: a missing, unknown or orphaned "custom" setting reads as the default.
    QCoro::Task<QString> ringChoice();
    QCoro::Task<QString> ringbackChoice();
    // The name saved with the custom sound; none when absent or empty.
    QCoro::Task<std::optional<QString>> customName();
    QCoro::Task<bool> setRingChoice(QString choice);
    QCoro::Task<bool> setRingbackChoice(QString choice);
    // Keeps the user's own sound (refused when empty or over 3 MiB: the earlier one stays).
    QCoro::Task<bool> setCustom(QString name, QByteArray bytes);
    // Removes the user's own sound; a tone that used it goes back to the default.
    QCoro::Task<> removeCustom();
    // What a choice plays: a built-in ringtone's asset, the user's own sound, or none.
    QCoro::Task<std::optional<sounds::SoundSource>> sourceFor(QString choice);
    static double gainFor(const QString &choice, bool isRing);

private:
    QCoro::Task<QString> effective(QString key);

    DeviceSettingsStore &m_store;
};

class CallRingtone : public QObject
{
public:
    static inline const QString kPlayer = QStringLiteral("ringtone");

    CallRingtone(CallSounds &choices, SoundNotificationService &sounds);

    // Loops `tone`; the same tone again keeps playing without a restart; the other one replaces it.
    void start(CallTone tone);
    // Stops the tone or the preview.
    void stop();
    // Plays a choice once, unless a tone is playing.
    void preview(const QString &choice, bool isRing);

    std::optional<CallTone> tone() const { return m_tone; }
    // The choice being previewed (kept after the preview ends by itself, until start or stop).
    std::optional<QString> previewing() const { return m_previewing; }

private:
    QCoro::Task<> startTone(CallTone tone);
    QCoro::Task<> startPreview(QString choice, bool isRing);
    void playOn(const sounds::SoundSource &source, double volume, bool loop);

    CallSounds &m_choices;
    SoundNotificationService &m_sounds;
    std::optional<CallTone> m_tone;
    std::optional<QString> m_previewing;
    quint64 m_generation = 0;
    bool m_used = false;
};
