// The float32 lists of the "vebrin/voice_levels" channel, apart from the channel itself: the native
// half writes them too, and its module carries this file without the rest of the plug-in.
#include <cstring>

#include "core/media/plugin/voice_levels.h"

namespace media {

static_assert(sizeof(float) == 4, "float32 lists carry 32-bit floats");

Json float32List(const float *samples, std::size_t count)
{
    std::vector<std::uint8_t> bytes(count * sizeof(float));
    if (count)
        std::memcpy(bytes.data(), samples, count * sizeof(float));
    return Json::binary(std::move(bytes), kFloat32Subtype);
}

std::optional<std::size_t> float32Count(const Json &value)
{
    if (!value.is_binary())
        return std::nullopt;
    const Json::binary_t &bytes = value.get_binary();
    if (!bytes.has_subtype() || bytes.subtype() != kFloat32Subtype || bytes.size() % sizeof(float) != 0)
        return std::nullopt;
    return bytes.size() / sizeof(float);
}

void readFloat32List(const Json &value, float *out, std::size_t count)
{
    if (count)
        std::memcpy(out, value.get_binary().data(), count * sizeof(float));
}

} // namespace media
