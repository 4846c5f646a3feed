#pragma once
// The "vebrin/voice_levels" channel: the newest mono samples of audio tracks, for the wave view's
// level taps (core/voice_view/level_taps.h). The media plug-in answers it in process: each call is
// the native half's method "voiceLevels/<method>" with the same arguments.
//
//   "start" {"trackId"}                -> bool: the track exists and its samples are kept from now on
//   "stop"  {"trackId"}                -> null: one start less (samples are kept while any is left)
//   "read"  {"trackIds": [...], "samples": n}
//                                      -> {trackId: [counter, sample rate in Hz, float32 list]}, for
//                                         started tracks only; at most n (<= 2048) samples, oldest
//                                         first, full scale 1.0; the counter moves with each piece
//                                         of new audio.
//
// A float32 list is JSON binary of subtype kFloat32Subtype: little-endian 32-bit floats.
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/base/json.h"

namespace media {

class MediaPlugin;

inline constexpr char kVoiceLevelsChannel[] = "vebrin/voice_levels";
inline constexpr char kVoiceLevelsMethodPrefix[] = "voiceLevels/";
// The most samples a tap keeps and a read hands back, per track.
inline constexpr std::size_t kVoiceLevelSamples = 2048;
inline constexpr std::uint8_t kFloat32Subtype = 0x66;

// `count` floats as a float32 list.
Json float32List(const float *samples, std::size_t count);
// The number of floats of a float32 list; none for anything else.
std::optional<std::size_t> float32Count(const Json &value);
// Copies the first `count` floats of a float32 list (count <= float32Count(value)).
void readFloat32List(const Json &value, float *out, std::size_t count);

// The channel as its callers see it. `done` runs once, later, with the reply or the failure.
class VoiceLevelsChannel
{
public:
    struct Reply
    {
        Json value;
        bool failed = false;
    };
    using Done = std::function<void(Reply)>;
    virtual ~VoiceLevelsChannel() = default;
    virtual void call(const QString &method, Json arguments, Done done) = 0;
};

// The channel on the media plug-in (its native half answers). Replies of calls still out when
// this object goes are dropped.
class PluginVoiceLevels final : public QObject, public VoiceLevelsChannel
{
public:
    explicit PluginVoiceLevels(MediaPlugin &plugin, QObject *parent = nullptr);
    void call(const QString &method, Json arguments, Done done) override;

private:
    MediaPlugin &m_plugin;
};

} // namespace media
