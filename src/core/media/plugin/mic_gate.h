#pragma once
// The push-to-talk gate of a microphone track: open while the key is held, shut when it comes up.
// The native half sets the track's own volume element at once, without a method's round trip
// through the program side, so the first syllable after the key goes down is sent.
#include <QString>

namespace media {

class MicGate
{
public:
    virtual ~MicGate() = default;
    // Opens the local microphone track `trackId` at `gain` (0..1), or shuts it (nothing passes).
    // An unknown track is ignored.
    virtual void setMicGateOpen(const QString &trackId, bool open, double gain) = 0;
};

} // namespace media
