#pragma once
// The WAV writer: mono float samples (full scale 1.0) as a complete 16-bit PCM WAV file.
#include <QByteArray>

#include <cstddef>

namespace soundboard {

inline constexpr int kWavSampleRate = 48000;

// 44 + 2n bytes. Each sample is clamped to -1..1 (NaN reads as 1), scaled by 32767 and rounded
// half away from zero, so -32768 never occurs.
QByteArray encodeWavMono16(const float *samples, std::size_t count, int sampleRate = kWavSampleRate);

} // namespace soundboard
