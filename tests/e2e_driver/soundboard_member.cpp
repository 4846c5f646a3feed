/*
 * Plays soundboard sounds, sets the clip consent and measures how loud a tone is in what a remote
 * member's audio played here. Each command prints one event. The measuring command finds the
 * member's audio track in the voice room, takes its latest samples from the test native half and
 * passes them to toneLevelDb.
 */
#include "soundboard_member.h"

#include <cmath>
#include <numbers>

#include "core/base/caught.h"
#include "core/context/session_context.h"
#include "core/soundboard/clip_opt_out.h"
#include "core/soundboard/soundboard_service.h"
#include "core/voice/voice_engine.h"
#include "core/voice/voice_room.h"
#include "gst_native_half.h"
#include "voice_member.h"

namespace e2e {

namespace {

QString soundboardText(const Json &object, const char *key)
{
    const Json *value = json::member(object, key);
    return value ? json::text(*value).value_or(QString()) : QString();
}

// Fractions are accepted and cut off, so 2.9 becomes 2; a missing or non-numeric value gives the
// fallback.
int soundboardNumber(const Json &object, const char *key, int fallback)
{
    const Json *value = json::member(object, key);
    return value && value->is_number() ? value->get<int>() : fallback;
}

} // namespace

// Measures a single frequency with the Goertzel recurrence instead of a full transform. The scale
// is that of a sine's amplitude: 1.0 gives 0 dB, 0.1 gives -20 dB, and -200 stands for silence.
double toneLevelDb(const std::vector<float> &samples, double hz, double rate)
{
    const std::size_t n = samples.size();
    // The window below divides by n - 1, which would be zero for one sample and wrap around for
    // none.
    if (n < 2)
        return -200.0;
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0, windowSum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The Hann window fades both ends to zero, so a tone that does not fit a whole number of
        // periods spills less into other frequencies.
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1));
        windowSum += hann;
        const double s = double(samples[i]) * hann + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // Squared magnitude from the last two states alone. Rounding can leave it slightly below zero,
    // hence the clamp before the square root.
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // A sine of amplitude a gives |X| = a * sum(window) / 2.
    const double amplitude = 2.0 * std::sqrt(std::max(0.0, power)) / windowSum;
    // An amplitude of 1e-10 is exactly -200 dB, so the floor joins the curve without a step and
    // log10 never sees zero.
    return amplitude <= 1e-10 ? -200.0 : 20.0 * std::log10(amplitude);
}

QCoro::Task<> runSoundboardCommand(SessionContext &session, VoiceMember *voice, Json command,
                                   std::function<void(const Json &)> print)
{
    const QString cmd = soundboardText(command, "cmd");
    if (cmd == QLatin1String("soundboard_play")) {
        bool ok = true;
        QString what;
        try {
            session.soundboard().play(soundboardText(command, "server_id"), soundboardText(command, "channel_id"),
                                      soundboardText(command, "sound_id"));
        } catch (const std::exception &e) {
            // "ok" tells only whether play threw, not whether anyone heard the sound.
            ok = false;
            what = QString::fromUtf8(e.what());
        }
        print(Json{{"event", "soundboard_play"}, {"ok", ok}, {"what", what}});
    } else if (cmd == QLatin1String("soundboard_consent")) {
        const Json *allow = json::member(command, "allow");
        // Consent needs an explicit true; a missing or non-boolean "allow" counts as no.
        const bool value = allow && allow->is_boolean() && allow->get<bool>();
        auto setting = caught(session.clipConsent().set(value));
        co_await std::move(setting);
        print(Json{{"event", "soundboard_consent"}, {"allow", value}});
    } else if (cmd == QLatin1String("soundboard_tone")) {
        const QString identity = soundboardText(command, "identity");
        QString track;
        // Without a voice member or a room the track stays empty and the event reports -200 dB and
        // 0 played. A track that was found also proves that voice is not null, which the calls
        // below depend on.
        if (voice::VoiceRoom *room = voice ? voice->engine().room() : nullptr)
            for (const voice::RemoteAudioTrack &t : room->remoteAudio())
                if (t.identity == identity)
                    track = t.trackId; // the newest
        double db = -200.0;
        qint64 played = 0;
        if (!track.isEmpty()) {
            played = voice->half().remoteAudioSampleCount(track);
            // 48 samples make a millisecond at 48 kHz, so the default 1000 ms asks for 48000.
            // Raising the value to at least 1 first keeps a negative one from becoming a huge
            // unsigned count.
            const std::size_t count = std::size_t(std::max(1, soundboardNumber(command, "ms", 1000))) * 48;
            db = toneLevelDb(voice->half().remoteAudioSamples(track, count), soundboardNumber(command, "hz", 1000));
        }
        print(Json{{"event", "soundboard_tone"}, {"db", db}, {"played", played}});
    } else {
        print(Json{{"event", "error"}, {"what", "unknown command"}});
    }
}

} // namespace e2e
