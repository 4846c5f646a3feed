#pragma once
// The room figures of bench/media: the program stack (media plug-in, room client, the room's peer
// connections) over a real media server and the local service, every client in this process with
// a native half of its own.
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace media::reference {
class SoundListener;
}

namespace roombench {

struct Figures
{
    QString skipped;                           // why there are none
    std::map<int, std::vector<double>> joinMs; // per jitter buffer (ms)
    int joinsUnheard = 0;                      // joins that heard nothing within 10 s
    std::vector<double> mouthToEarMs;          // 50 ms jitter buffer
    // A tone in the speaker's microphone (a source of the sound server) to the listener's
    // output, with the voice isolator on and off, and the time the tone took from its feed to
    // the microphone (not a part of those).
    std::vector<double> micToEarMs, micToEarBareMs, micFeedMs;
    // Why either of those has no figure.
    QString micSkipped;
    double micGapsPct = -1; // isolator off: the worst run's share of near-silent fragments once heard
    // This process over four clients, % of one core per client: all four speaking, then all four
    // silent (their microphones shut); the media server's meanwhile.
    double cpuPerSpeakingPct = -1, cpuPerSilentPct = -1;
    double serverCpuPct = -1, serverSilentCpuPct = -1;
    QString threadsSpeaking, threadsSilent; // where the time went: "name share%" lines
    int heardInFour = -1;                   // of the 12 remote tones of the four-person room, how many played
};

// The microphone of the mouth-to-ear figure: a source of the sound server made of the monitor of
// the sink `kMicrophoneFeed` (monitors are not offered as microphones). Made before anything
// records from the sound server: a new source becomes the default one, and the sound server moves
// recording streams to it. Empty when made; else why not.
inline constexpr const char *kMicrophone = "bench_mic";
inline constexpr const char *kMicrophoneFeed = "vebrin_mic";
QString makeMicrophone();

// `runs` joins per jitter buffer (200, 50 ms), `runs` mouth-to-ear measures heard by `listener`
// (which listens to the sink "vebrin_out"; the microphone is the monitor of the sink
// "vebrin_mic", made by makeMicrophone()), then a four-person room, with `listener` stopped.
Figures measure(int runs, media::reference::SoundListener *listener);

} // namespace roombench
