// silq benchmark: speed of each mode over 60 s of 48 kHz audio, and how much
// the denoiser improves speech in white and babble noise.
//
//   silq_bench [--corpus DIR] [--runs N] [--compare]
//
// DIR holds speech.f32 and babble.f32 from make_corpus.sh. Without them the
// speed figures use a synthetic signal and the quality tables are skipped.
// --compare also measures the candidate denoisers the library could use.
#include "../support/figure.h"
#include "denoiser.h"
#include "isolator.h"
#ifdef SILQ_BENCH_WEBRTC
#include "webrtc_denoiser.h"
#endif

#include <silq.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using silq::kFrameSamples;
using Clock = std::chrono::steady_clock;

// Timing and quality share one fixed 60 s clip length, so the buffers can be indexed without
// separate sizes. main loads the clips, labels frames from the clean speech and hands noisy mixes
// to speed, which times the C interface. qualityTable then runs measure for each pair of denoiser
// and noise condition: it processes a copy in place, finds the output's delay, and only then
// compares it with the clean speech. The labels drive both the mixing level and the statistics, so
// they must be made first.
constexpr double kClipSeconds = 60.0;
constexpr std::size_t kClipSamples = 48000 * 60;
// With 480-sample frames, which is 10 ms at 48 kHz, this is 2,880,000 / 480 = 6,000 frames.
constexpr std::size_t kClipFrames = kClipSamples / kFrameSamples;
constexpr double kFrameMicroseconds = 10000.0;
constexpr double kSpeechWithinDb = 30.0; // a frame within this of the loudest clean frame is speech
constexpr double kPauseBelowDb = 50.0;   // a frame this far under it is a pause
// Lags 0 to 1023 are tried, so the longest delay that can be found is about 21 ms at 48 kHz.
constexpr std::size_t kMaxDelaySamples = 1024;
// The search reads 1.5 s starting 12 s in. Its last index, 648,000 + 1,022, lies well inside the
// 2,880,000 samples, which is why estimateDelay has no bounds check. Keep that true when changing
// any of the three constants.
constexpr std::size_t kDelaySegmentStart = 48000 * 12;
constexpr std::size_t kDelaySegmentLength = 48000 * 3 / 2;

// Edge frames lie between the two thresholds and count towards neither the speech nor the pause
// figures, so uncertain frames don't blur them.
enum class Label { Speech, Pause, Edge };

// Reads raw floats in the machine's own byte order, with no header. A file that can't be opened or
// holds no complete float gives nullopt, which main treats as a missing clip.
std::optional<std::vector<float>> readClip(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<float> samples;
    float v;
    while (in.read(reinterpret_cast<char *>(&v), sizeof v))
        samples.push_back(v);
    if (samples.empty())
        return std::nullopt;
    // Loop or cut to exactly 60 s.
    std::vector<float> clip(kClipSamples);
    // The modulo repeats a short clip from its start: a 45 s file supplies its first 15 s again. A
    // longer file is simply cut.
    for (std::size_t i = 0; i < kClipSamples; ++i)
        clip[i] = samples[i % samples.size()];
    return clip;
}

// Mean square rather than a sum, so a frame and a whole clip can be compared directly. The sum is
// kept in double because a clip adds up millions of small terms; n must not be zero.
double power(const float *x, std::size_t n)
{
    double e = 0;
    for (std::size_t i = 0; i < n; ++i)
        e += static_cast<double>(x[i]) * x[i];
    return e / static_cast<double>(n);
}

// Works in two passes because each label is relative to the loudest frame, which is known only
// after all of them have been measured.
std::vector<Label> labelFrames(const std::vector<float> &clean)
{
    std::vector<double> p(kClipFrames);
    double loudest = 0;
    for (std::size_t f = 0; f < kClipFrames; ++f) {
        p[f] = power(&clean[f * kFrameSamples], kFrameSamples);
        loudest = std::max(loudest, p[f]);
    }
    std::vector<Label> labels(kClipFrames);
    for (std::size_t f = 0; f < kClipFrames; ++f) {
        // The floor keeps a digitally silent frame from dividing by zero; it becomes a very large
        // distance and so a pause. With a loudest power of 1e6, a frame of 1e4 is 20 dB below
        // (Speech), 1e2 is 40 dB (Edge) and 10 is 50 dB (Pause).
        const double below = 10.0 * std::log10(loudest / std::max(p[f], 1e-30));
        labels[f] = below <= kSpeechWithinDb ? Label::Speech : below >= kPauseBelowDb ? Label::Pause : Label::Edge;
    }
    return labels;
}

// A fixed seed gives the same noise on repeated runs with the same standard library, so figures
// can be compared. The level is unit variance; mix sets the final loudness.
std::vector<float> whiteNoise(unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> noise(kClipSamples);
    for (float &x : noise)
        x = dist(rng);
    return noise;
}

// Speech plus noise, the noise scaled so that the speech frames' power is
// `snrDb` above the noise's.
std::vector<float> mix(const std::vector<float> &clean, const std::vector<float> &noise,
                       const std::vector<Label> &labels, double snrDb)
{
    // Only speech frames set the level. Averaging over the pauses too would lower the speech
    // power, and a clip with many pauses would get less noise for the same nominal SNR.
    double speech = 0;
    std::size_t frames = 0;
    for (std::size_t f = 0; f < kClipFrames; ++f) {
        if (labels[f] == Label::Speech) {
            speech += power(&clean[f * kFrameSamples], kFrameSamples);
            ++frames;
        }
    }
    speech /= static_cast<double>(std::max<std::size_t>(frames, 1));
    const double noisePower = power(noise.data(), noise.size());
    // Power grows with the square of amplitude, hence the root. For speech power 400, noise power
    // 1 and 10 dB, the scale is sqrt(400 / 1 / 10), about 6.3, which puts the noise power at 40, a
    // tenth of the speech. At 0 dB the scale is 20 and both powers are 400.
    const double scale = std::sqrt(speech / noisePower / std::pow(10.0, snrDb / 10.0));
    std::vector<float> out(kClipSamples);
    for (std::size_t i = 0; i < kClipSamples; ++i)
        out[i] = clean[i] + static_cast<float>(scale) * noise[i];
    return out;
}

// The lag of `out` behind `clean` (samples) that lines them up best.
std::size_t estimateDelay(const std::vector<float> &out, const std::vector<float> &clean)
{
    // Plain cross-correlation over one segment. It isn't normalised, as neighbouring lags cover
    // almost the same output samples. The strict comparison below keeps the smallest lag on a tie.
    std::size_t best = 0;
    double bestCorrelation = -1e300;
    for (std::size_t lag = 0; lag < kMaxDelaySamples; ++lag) {
        double c = 0;
        for (std::size_t i = kDelaySegmentStart; i < kDelaySegmentStart + kDelaySegmentLength; ++i)
            c += static_cast<double>(clean[i]) * out[i + lag];
        if (c > bestCorrelation) {
            bestCorrelation = c;
            best = lag;
        }
    }
    return best;
}

// Scale-invariant signal-to-distortion ratio of `estimate` (delayed by
// `delay`) against `reference`, in dB.
double siSdr(const std::vector<float> &estimate, const std::vector<float> &reference, std::size_t delay)
{
    // The last `delay` reference samples have no counterpart in the output, so they are left out.
    const std::size_t n = kClipSamples - delay;
    double dot = 0;
    double ref = 0;
    for (std::size_t i = 0; i < n; ++i) {
        dot += static_cast<double>(estimate[i + delay]) * reference[i];
        ref += static_cast<double>(reference[i]) * reference[i];
    }
    // The least-squares gain that fits the reference to the estimate. Whatever the scaled
    // reference can't explain counts as error, so a mere change of volume costs nothing: an output
    // at half level with no other change has no error. Error energy at a tenth of the target's
    // gives 10 dB.
    const double alpha = dot / ref;
    double target = 0;
    double error = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = alpha * reference[i];
        const double e = estimate[i + delay] - t;
        target += t * t;
        error += e * e;
    }
    return 10.0 * std::log10(target / error);
}

// Remembers the last probability of the denoiser it wraps.
class RecordingDenoiser final : public silq::Denoiser
{
public:
    // Takes ownership of the inner denoiser but only borrows `last`, which must outlive this
    // object.
    RecordingDenoiser(std::unique_ptr<silq::Denoiser> inner, float *last) : m_inner(std::move(inner)), m_last(last) {}
    float processFrame(const float *in, float *out) override { return *m_last = m_inner->processFrame(in, out); }

private:
    std::unique_ptr<silq::Denoiser> m_inner;
    float *m_last;
};

// The results of one denoiser under one noise condition. When `failed` is set the other fields
// keep their defaults and qualityTable doesn't print them.
struct Quality
{
    double sdrIn = 0;
    double sdrOut = 0;
    double noiseDropDb = 0;    // pause frames: input power over output power
    double speechChangeDb = 0; // speech frames: output power over input power
    double speechGatedPct = 0; // speech frames the voice gate attenuated
    double pauseGatedPct = 0;  // pause frames the voice gate attenuated
    double usPerFrame = 0;
    std::size_t delay = 0;
    bool failed = false;
};

// Runs one denoiser over the whole noisy clip and compares the result with the clean one. The
// three vectors must be a full clip long and the labels must come from the same clean speech.
Quality measure(silq::IsolatorMode mode, const silq::DenoiserFactory &factory, const std::vector<float> &clean,
                const std::vector<float> &noisy, const std::vector<Label> &labels)
{
    Quality q;
    // Declared before the state so that it is destroyed after it: the recording denoiser inside
    // holds a pointer to this variable.
    float lastP = 0;
    // The factory is wrapped so that the probability behind each gate decision can be seen from
    // outside. A null from the inner factory is passed on rather than wrapped, since the wrapper
    // calls its inner denoiser without a check.
    auto state = silq::createIsolatorState(mode, {}, [&]() -> std::unique_ptr<silq::Denoiser> {
        auto inner = factory();
        if (!inner)
            return nullptr;
        return std::make_unique<RecordingDenoiser>(std::move(inner), &lastP);
    });
    if (!state) {
        q.failed = true;
        return q;
    }
    // Frames are processed in place, so a copy is used; the untouched input is still needed below
    // for the SDR and power comparisons.
    std::vector<float> out = noisy;
    std::size_t speechFrames = 0, pauseFrames = 0, speechGated = 0, pauseGated = 0;
    const auto start = Clock::now();
    for (std::size_t f = 0; f < kClipFrames; ++f) {
        // Read before the call because processing may change it, and the test below needs the
        // value with which the frame was entered.
        const std::uint32_t counterBefore = state->vad_counter;
        silq::processFrame(*state, &out[f * kFrameSamples], kFrameSamples);
        // Derived from the state, not from the output level: the frame counts as gated when its
        // probability is under the threshold and the counter had already run down to zero. In mode
        // 0 this stays false.
        const bool gated =
            mode == silq::IsolatorMode::DenoiseVadGate && lastP < state->vad_threshold && counterBefore == 0;
        if (labels[f] == Label::Speech) {
            ++speechFrames;
            speechGated += gated;
        } else if (labels[f] == Label::Pause) {
            ++pauseFrames;
            pauseGated += gated;
        }
    }
    // The clock is read here, before the delay search, whose tens of millions of multiplications
    // would otherwise swamp the time per frame.
    q.usPerFrame =
        std::chrono::duration<double, std::micro>(Clock::now() - start).count() / static_cast<double>(kClipFrames);
    q.delay = estimateDelay(out, clean);
    // The noisy input was mixed sample by sample with the clean clip, so its lag is zero; only the
    // output needs the estimated delay.
    q.sdrIn = siSdr(noisy, clean, 0);
    q.sdrOut = siSdr(out, clean, q.delay);

    // Powers are summed first and divided once at the end, so loud frames weigh more than they
    // would in an average of per-frame decibels.
    double pauseIn = 0, pauseOut = 0, speechIn = 0, speechOut = 0;
    for (std::size_t f = 0; f + 1 < kClipFrames; ++f) {
        const std::size_t at = f * kFrameSamples;
        const double in = power(&noisy[at], kFrameSamples);
        const double o = power(&out[at + q.delay], kFrameSamples);
        if (labels[f] == Label::Pause) {
            pauseIn += in;
            pauseOut += o;
        } else if (labels[f] == Label::Speech) {
            speechIn += in;
            speechOut += o;
        }
    }
    // Positive means the pauses got quieter: power falling from 100 to 1 is 20 dB. The floor keeps
    // a fully muted output finite.
    q.noiseDropDb = 10.0 * std::log10(pauseIn / std::max(pauseOut, 1e-30));
    // The ratio is the other way round from the noise drop, so lost speech shows as a negative
    // number; half the power is about -3 dB.
    q.speechChangeDb = 10.0 * std::log10(std::max(speechOut, 1e-30) / speechIn);
    q.speechGatedPct =
        100.0 * static_cast<double>(speechGated) / static_cast<double>(std::max<std::size_t>(speechFrames, 1));
    q.pauseGatedPct =
        100.0 * static_cast<double>(pauseGated) / static_cast<double>(std::max<std::size_t>(pauseFrames, 1));
    return q;
}

// The noise is borrowed, not copied; main keeps the clips alive until the tables are printed.
struct Condition
{
    const char *name;
    const std::vector<float> *noise;
    double snrDb;
};

// Speed of each mode through the direct interface.
void speed(const std::vector<float> &input, int runs)
{
    std::printf("Speed: %.0f s of 48 kHz audio (%zu frames of %zu samples) per run, %d runs per mode\n"
                "(target: under 200 us per frame, under 2%% of real time)\n",
                kClipSeconds, kClipFrames, kFrameSamples, runs);
    std::printf("  %-22s %14s %14s %14s %16s\n", "mode", "us/frame mean", "us/frame p50", "us/frame p99",
                "real-time frac.");
    const struct
    {
        int mode;
        const char *name;
    } modes[] = {{SILQ_MODE_DENOISE, "0 Denoise"},
                 {SILQ_MODE_DENOISE_VAD_GATE, "1 DenoiseVadGate"},
                 {SILQ_MODE_GATE_ONLY, "2 GateOnly"}};
    std::vector<float> work(kClipSamples);
    std::vector<double> perFrame;
    // Reserved up front so that adding a sample inside the timed loop doesn't reallocate.
    perFrame.reserve(kClipFrames * static_cast<std::size_t>(runs));
    for (const auto &m : modes) {
        perFrame.clear();
        double total = 0;
        for (int r = 0; r < runs; ++r) {
            // A new isolator for each run, so nothing adapted in one run carries over into the
            // next.
            silq_isolator *isolator = silq_isolator_create(m.mode);
            if (!isolator) {
                std::printf("  %-22s could not create the isolator\n", m.name);
                break;
            }
            // Processing overwrites the buffer, so without this copy later runs would be timed on
            // already cleaned audio. It stays ahead of the clock so that it isn't counted.
            work = input;
            const auto runStart = Clock::now();
            for (std::size_t f = 0; f < kClipFrames; ++f) {
                const auto t0 = Clock::now();
                silq_isolator_process_frame_f32(isolator, &work[f * kFrameSamples], kFrameSamples);
                perFrame.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            }
            total += std::chrono::duration<double, std::micro>(Clock::now() - runStart).count();
            silq_isolator_destroy(isolator);
        }
        if (perFrame.empty())
            continue;
        // The mean comes from the whole-run times and so includes the loop's own clock reads and
        // bookkeeping; the percentiles come from the single calls.
        const double mean = total / static_cast<double>(perFrame.size());
        std::sort(perFrame.begin(), perFrame.end());
        const double p50 = perFrame[perFrame.size() / 2];
        // Five full runs give 30,000 samples, so this is index 29,700 of the sorted times. The
        // index stays below the size for any non-empty list.
        const double p99 = perFrame[perFrame.size() * 99 / 100];
        std::printf("  %-22s %14.2f %14.2f %14.2f %15.3f%%\n", m.name, mean, p50, p99,
                    100.0 * mean / kFrameMicroseconds);
        // Spaces are removed to make a plain key: "0 Denoise" becomes
        // "mode0Denoise_frame_mean_us". Renaming a mode in the table above therefore also renames
        // its figures.
        std::string mode = std::string("mode") + m.name;
        mode.erase(std::remove(mode.begin(), mode.end(), ' '), mode.end());
        benchsupport::figure(mode + "_frame_mean_us", mean, "us", "<200");
        benchsupport::figure(mode + "_real_time_pct", 100.0 * mean / kFrameMicroseconds, "%", "<2");
    }
}

void qualityTable(const char *title, const std::vector<std::pair<std::string, silq::DenoiserFactory>> &candidates,
                  const std::vector<float> &clean, const std::vector<Label> &labels,
                  const std::vector<Condition> &conditions, bool withVad)
{
    std::printf("\n%s\n", title);
    std::printf("  %-24s %-13s %8s %8s %9s %11s %13s %7s", "denoiser", "noise, SNR", "SDR in", "SDR out", "SNR gain",
                "noise drop", "speech level", "delay");
    if (withVad)
        std::printf(" %14s %14s", "speech gated", "pause gated");
    std::printf(" %9s\n", "us/frame");
    for (const auto &[name, factory] : candidates) {
        for (const Condition &c : conditions) {
            // Mixed afresh for each candidate, but from the same clip, noise and scale, so the
            // candidates are given identical input.
            const std::vector<float> noisy = mix(clean, *c.noise, labels, c.snrDb);
            const Quality q = measure(withVad ? silq::IsolatorMode::DenoiseVadGate : silq::IsolatorMode::Denoise,
                                      factory, clean, noisy, labels);
            if (q.failed) {
                std::printf("  %-24s could not be created\n", name.c_str());
                // Creation doesn't depend on the noise, so the remaining conditions are skipped
                // and the next candidate is tried.
                break;
            }
            char condition[32];
            std::snprintf(condition, sizeof condition, "%s %2.0f dB", c.name, c.snrDb);
            std::printf("  %-24s %-13s %7.2f %8.2f %8.2f %9.1f dB %10.1f dB %7zu", name.c_str(), condition, q.sdrIn,
                        q.sdrOut, q.sdrOut - q.sdrIn, q.noiseDropDb, q.speechChangeDb, q.delay);
            if (withVad)
                std::printf(" %13.1f%% %13.1f%%", q.speechGatedPct, q.pauseGatedPct);
            std::printf(" %9.2f\n", q.usPerFrame);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::string corpus = "corpus";
    int runs = 5;
    bool compare = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--corpus" && i + 1 < argc) {
            corpus = argv[++i];
        } else if (arg == "--runs" && i + 1 < argc) {
            // Text that isn't a number becomes 0 and is raised to 1, so there is at least one run.
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--compare") {
            compare = true;
        } else {
            std::fprintf(stderr, "usage: %s [--corpus DIR] [--runs N] [--compare]\n", argv[0]);
            return 2;
        }
    }

    const auto speech = readClip(corpus + "/speech.f32");
    const auto babble = readClip(corpus + "/babble.f32");
    const std::vector<float> white = whiteNoise(1);

    if (!speech) {
        // A stand-in: a harmonic tone switched on and off over faint noise.
        std::printf("(no corpus in %s: speed measured on a synthetic signal, quality skipped)\n\n", corpus.c_str());
        std::vector<float> synthetic(kClipSamples);
        for (std::size_t i = 0; i < kClipSamples; ++i) {
            const float t = static_cast<float>(i) / 48000.0f;
            // Half a second on, half a second off: 24,000 samples each.
            const bool on = (i / 24000) % 2 == 0;
            float v = 0.0f;
            // Harmonics of 150 Hz up to 750 Hz, each weaker in proportion to its number. `on` is
            // part of the loop condition, so the off halves hold only the noise.
            for (int h = 1; on && h <= 5; ++h)
                v += 0.05f / static_cast<float>(h) *
                     std::sin(2.0f * std::numbers::pi_v<float> * 150.0f * static_cast<float>(h) * t);
            synthetic[i] = v + 0.01f * white[i];
        }
        speed(synthetic, runs);
        return 0;
    }

    // Labelled once from the clean speech and reused for every mix, so all conditions are judged
    // on the same frames.
    const std::vector<Label> labels = labelFrames(*speech);
    const std::size_t speechFrames = static_cast<std::size_t>(std::count(labels.begin(), labels.end(), Label::Speech));
    const std::size_t pauseFrames = static_cast<std::size_t>(std::count(labels.begin(), labels.end(), Label::Pause));
    std::printf("Corpus %s: %zu speech frames, %zu pause frames of %zu\n\n", corpus.c_str(), speechFrames, pauseFrames,
                kClipFrames);

    speed(mix(*speech, white, labels, 10.0), runs);

    std::vector<Condition> conditions = {{"white", &white, 0.0}, {"white", &white, 10.0}};
    // Missing babble drops only these two conditions; the white noise rows are still measured.
    if (babble) {
        conditions.push_back({"babble", &*babble, 0.0});
        conditions.push_back({"babble", &*babble, 10.0});
    }

    const std::vector<std::pair<std::string, silq::DenoiserFactory>> library = {
        {"library (speex)", [] { return silq::createDefaultDenoiser(); }}};
    std::printf("\nSNR gain = SI-SDR of the output minus SI-SDR of the noisy input, against the clean speech.\n"
                "Noise drop: power removed in speech pauses. Speech level: power change in speech frames.\n");
    qualityTable("Quality, mode 0 (noise gate + denoiser):", library, *speech, labels, conditions, false);
    qualityTable("Quality, mode 1 (noise gate + denoiser + voice gate):", library, *speech, labels, conditions, true);

    if (compare) {
        std::vector<std::pair<std::string, silq::DenoiserFactory>> candidates;
        // The level is captured by value because the factory runs later, inside qualityTable, when
        // the loop variable is gone.
        for (int db : {-15, -25, -30, -40, -50})
            candidates.emplace_back("speex " + std::to_string(db) + " dB",
                                    [db] { return silq::createSpeexDenoiser(db); });
#ifdef SILQ_BENCH_WEBRTC
        const char *levels[] = {"low", "moderate", "high", "very high"};
        // `level` is both the index of the printed name and the argument for the denoiser, so this
        // list must keep the order of the table in createWebrtcDenoiser.
        for (int level = 1; level <= 3; ++level)
            candidates.emplace_back(std::string("webrtc ") + levels[level],
                                    [level] { return silq::bench::createWebrtcDenoiser(level, false); });
        candidates.emplace_back("webrtc high, vad yes/no", [] { return silq::bench::createWebrtcDenoiser(2, true); });
#else
        std::printf("\n(libwebrtc-audio-processing-dev not found at configure time: webrtc candidates skipped)\n");
#endif
        qualityTable("Candidates, mode 0:", candidates, *speech, labels, conditions, false);
        qualityTable("Candidates, mode 1:", candidates, *speech, labels, conditions, true);
    }
    return 0;
}
