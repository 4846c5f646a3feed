#pragma once
// Notification sounds of the program. One per application context: every path that announces a
// new message (direct messages, the open server, other servers) plays through it, so two paths
// reporting the same moment sound once. A new-message sound less than 300 ms after the previous
// one is dropped, and notification sounds are muted while the user's status is "busy".
//
// The sound itself goes to a SoundSink: the program's plays the file through the media player
// library (loaded at run time, audio only); tests put in a recording sink.
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <optional>

#include "core/base/clock.h"

enum class SoundType { newMessage };

class SoundSink
{
public:
    virtual ~SoundSink() = default;
    // Starts the sound and returns at once; a sound that cannot be played is dropped quietly.
    virtual void play(SoundType type) = 0;
};

// The media player's sink. It never blocks the caller: the player is made and driven on a worker
// thread of its own, and without the library or an audio device the sounds are dropped quietly.
std::shared_ptr<SoundSink> makeMediaPlayerSoundSink();

class SoundNotificationService
{
public:
    static constexpr std::chrono::milliseconds kMinGap{300};

    // Without a sink the media player's is made on the first sound. The gap is measured on `clock`
    // (not owned; it outlives the service).
    explicit SoundNotificationService(const Clock &clock, std::shared_ptr<SoundSink> sink = nullptr)
        : m_clock(clock), m_sink(std::move(sink))
    {}

    // Plays `type` unless muted or less than kMinGap after the last sound that played (by the
    // application clock). Answers whether it went to the sink.
    bool play(SoundType type);

    void muteNotificationSounds(bool muted) { m_muted = muted; }
    bool notificationSoundsMuted() const { return m_muted; }

    void setSink(std::shared_ptr<SoundSink> sink) { m_sink = std::move(sink); }

private:
    const Clock &m_clock;
    std::shared_ptr<SoundSink> m_sink;
    std::optional<qint64> m_lastPlayedMs;
    bool m_muted = false;
};

// When a new message sounds. Each path (direct messages, the open server, other servers) keeps
// its own memory: the author of the last attachment message that sounded and when. A message
// without an attachment always sounds (and ends the quiet window); after a message with an
// attachment, further messages of the same author stay quiet until kQuietWindow has passed since
// that author's last attachment message.
namespace message_sound {

inline constexpr std::chrono::milliseconds kQuietWindow{8000};

// Whether this message sounds; updates the memory for the next one.
bool take(std::optional<QString> &lastAuthor, std::optional<qint64> &lastAtMs, const QString &author,
          bool hasAttachment, qint64 nowMs);

} // namespace message_sound
