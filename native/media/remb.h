#pragma once
// The receiver's estimate of what a connection may send (REMB): the bitrate of an application
// feedback message's FCI, "REMB", the SSRC count, then a 6-bit exponent and an 18-bit mantissa.
// No GStreamer here, so that tests read it alone.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace media::gst {

// Bits per second; none when `fci` is not a REMB.
inline std::optional<double> rembBitrate(const std::uint8_t *fci, std::size_t size)
{
    if (!fci || size < 8 || fci[0] != 'R' || fci[1] != 'E' || fci[2] != 'M' || fci[3] != 'B')
        return std::nullopt;
    const int exponent = fci[5] >> 2;
    const std::uint32_t mantissa = (std::uint32_t(fci[5] & 0x3) << 16) | (std::uint32_t(fci[6]) << 8) | fci[7];
    return double(mantissa) * double(std::uint64_t(1) << exponent);
}

} // namespace media::gst
