#pragma once
// Yardsticks for the native half's figures, built for the benchmarks only (no GStreamer type in
// this header):
// - two bare webrtcbin elements in a pipeline of their own, a live 440 Hz tone sent from one to
//   the other (Opus, 20 ms frames) over ICE on 127.0.0.1 with TCP candidates off, as the half's
//   connections are set up, but with none of its engine in between;
// - a listener on what the sound server plays: its sink's monitor, read in 5 ms fragments.
#include <memory>

namespace media::reference {

// The time from the pipeline's creation to the first decoded sample on the receiving side, in
// ms, with the receiver's jitter buffer at `jitterBufferMs`; -1 when no sample came within
// `timeoutMs`. Blocks the calling thread; GStreamer must be usable (the half's "initialize" ran).
double bareJoinToFirstAudioMs(int jitterBufferMs, int timeoutMs = 10000);

class SoundListener;

// The same live tone played straight into the sound server's sink `sink` (30 ms held in 10 ms
// pieces, as the half does): the time from switching it on to `listener` hearing it, in ms; -1
// when it was not heard. The floor under any mouth-to-ear figure measured with `listener`.
double bareToneToOutputMs(SoundListener &listener, const char *sink);

// A live 440 Hz tone played into the sound server's sink `sink` (30 ms held in 10 ms pieces),
// muted until switched on: a voice spoken into the microphone that is that sink's monitor.
class ToneFeed
{
public:
    ToneFeed();
    ~ToneFeed();
    ToneFeed(const ToneFeed &) = delete;
    ToneFeed &operator=(const ToneFeed &) = delete;

    // Plays (muted) into `sink`; false when it could not start.
    bool start(const char *sink);
    void setOn(bool on);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

class SoundListener
{
public:
    SoundListener();
    ~SoundListener();
    SoundListener(const SoundListener &) = delete;
    SoundListener &operator=(const SoundListener &) = delete;

    // Listens to the source `monitor` (e.g. "<sink>.monitor"); false when it could not start.
    bool start(const char *monitor);
    // Blocks until the fragments have stayed below `rms` for `ms`; false when that did not happen
    // within `timeoutMs`.
    bool waitQuiet(double rms, int ms, int timeoutMs);
    // From now on, looks for a fragment louder than `rms` (see waitLoud).
    void arm(double rms);
    // The time from arm() to the end of the first fragment louder than asked that the sound
    // server played after it, in ms; -1 when none came within `timeoutMs`. Blocks.
    double waitLoud(int timeoutMs);

    // The share of fragments quieter than `rms` over the next `ms`, in %; -1 when none came.
    double quietShare(double rms, int ms);
    // Stops listening for good (a processor time figure that follows leaves it out).
    void stop();

    struct State; // shared with GStreamer's streaming thread

private:
    std::unique_ptr<State> m_state;
};

} // namespace media::reference
