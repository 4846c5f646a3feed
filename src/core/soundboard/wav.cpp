/*
 * Fills one preallocated buffer with a 44-byte header and then a little-endian 16-bit value per
 * sample. The buffer starts uninitialized, so every byte must be written.
 */
#include "core/soundboard/wav.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace soundboard {

namespace {

constexpr std::size_t kHeaderBytes = 44;

void put32(char *at, quint32 v)
{
    qToLittleEndian<quint32>(v, at);
}

void put16(char *at, quint16 v)
{
    qToLittleEndian<quint16>(v, at);
}

} // namespace

QByteArray encodeWavMono16(const float *samples, std::size_t count, int sampleRate)
{
    // The size fields hold 32 bits, so 36 + 2 * count must fit. Three samples give 6 data bytes, a
    // RIFF size of 42 and a 50-byte file.
    const quint32 dataBytes = quint32(count * 2);
    QByteArray out(qsizetype(kHeaderBytes + dataBytes), Qt::Uninitialized);
    char *p = out.data();
    std::memcpy(p, "RIFF", 4);
    put32(p + 4, 36 + dataBytes);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    put32(p + 16, 16);
    put16(p + 20, 1);
    put16(p + 22, 1);
    put32(p + 24, quint32(sampleRate));
    put32(p + 28, quint32(sampleRate) * 2);
    put16(p + 32, 2);
    put16(p + 34, 16);
    std::memcpy(p + 36, "data", 4);
    put32(p + 40, dataBytes);
    char *at = p + kHeaderBytes;
    for (std::size_t i = 0; i < count; ++i, at += 2) {
        const float s = samples[i];
        // NaN is tested first because std::clamp would let it through.
        const double v = std::isnan(s) ? 1.0 : std::clamp(double(s), -1.0, 1.0);
        put16(at, quint16(qint16(std::round(v * 32767.0)))); // std::round: halves away from zero
    }
    return out;
}

} // namespace soundboard
