// The push-to-talk gate: the key hook opens and shuts a microphone track by setting the volume
// element of its capture chain directly. GStreamer applies a property set to the next buffer, so
// the gate takes effect within one 10 ms capture frame, without waiting for the event loop.
#include <algorithm>

#include "engine.h"
#include "gst_native_half.h"

namespace media {

void GstNativeHalf::setMicGateOpen(const QString &trackId, bool open, double gain)
{
    const auto it = m_engine->localTracks.find(trackId);
    if (it == m_engine->localTracks.end() || it->second.kind != u"audio" || !it->second.gain)
        return;
    const double volume = open ? std::clamp(gain, 0.0, 1.0) : 0.0;
    g_object_set(it->second.gain, "mute", !open, "volume", volume, nullptr);
}

} // namespace media
