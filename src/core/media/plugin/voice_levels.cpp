#include "core/media/plugin/voice_levels.h"

#include <cstring>

#include "core/base/async.h"
#include "core/media/plugin/media_plugin.h"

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

PluginVoiceLevels::PluginVoiceLevels(MediaPlugin &plugin, QObject *parent) : QObject(parent), m_plugin(plugin) {}

namespace {

QCoro::Task<> runLevelsCall(QPointer<QObject> owner, MediaPlugin &plugin, QString method, Json arguments,
                            VoiceLevelsChannel::Done done)
{
    VoiceLevelsChannel::Reply reply;
    try {
        auto sending = plugin.invokeMethod(QLatin1String(kVoiceLevelsMethodPrefix) + method, std::move(arguments));
        reply.value = co_await std::move(sending);
    } catch (...) {
        reply = {nullptr, true};
    }
    if (owner)
        done(std::move(reply));
}

} // namespace

void PluginVoiceLevels::call(const QString &method, Json arguments, Done done)
{
    async::detach(this, runLevelsCall(QPointer<QObject>(this), m_plugin, method, std::move(arguments), std::move(done)),
                  "voice levels call");
}

} // namespace media
