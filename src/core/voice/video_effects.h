#pragma once
// The media plug-in's methods of the voice session's own: background effects on a camera track
// ("videoTrack/setBackgroundEffect", "videoTrack/backgroundEffectSupported") and the native noise
// isolation ("audioProcessing/setEnabled"), sent through the program side (app.media()).
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace media {
class MediaPlugin;
}

namespace voice {

struct BackgroundEffect;

namespace VebrinVideoEffects {
// True only when the native half applied it; false when it lacks the method or refused.
QCoro::Task<bool> apply(media::MediaPlugin &plugin, QString trackId, BackgroundEffect effect);
QCoro::Task<bool> isSupported(media::MediaPlugin &plugin);
} // namespace VebrinVideoEffects

// The native isolation engines; 0 is sent when isolation is off.
enum class SilqBackend { rnnoise = 1, rnnoiseFendrel = 2 };

namespace SilqNativeAudio {
// Failures reach the caller.
QCoro::Task<> enable(media::MediaPlugin &plugin, SilqBackend backend);
QCoro::Task<> disable(media::MediaPlugin &plugin);
} // namespace SilqNativeAudio

} // namespace voice
