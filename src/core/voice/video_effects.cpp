/*
 * Sends background effect and noise isolation requests to the media plug-in as named methods with
 * JSON arguments. The background calls go through one helper that turns a plug-in refusal into
 * false, while the audio calls await the plug-in directly and let its errors through.
 */
#include "core/voice/video_effects.h"

#include "core/media/plugin/media_failure.h"
#include "core/media/plugin/media_plugin.h"
#include "core/voice/camera_controls.h"

namespace voice {
namespace {

// Only a JSON true counts as success; a null, a number or a text gives false. Exceptions other
// than ChannelError still reach the caller.
QCoro::Task<bool> answersTrue(media::MediaPlugin &plugin, QString method, Json arguments)
{
    try {
        auto call = plugin.invokeMethod(method, std::move(arguments));
        const Json reply = co_await std::move(call);
        co_return reply.is_boolean() && reply.get<bool>();
    } catch (const media::ChannelError &) {
        // a missing method or the native half's refusal
        co_return false;
    }
}

} // namespace

QCoro::Task<bool> VebrinVideoEffects::apply(media::MediaPlugin &plugin, QString trackId, BackgroundEffect effect)
{
    Json arguments{{"trackId", trackId}, {"mode", effect.mode}, {"blurRadius", effect.blurRadius}};
    // The "image" key is left out entirely when the effect has no image.
    if (effect.image)
        arguments["image"] = Json::binary(std::vector<std::uint8_t>(effect.image->begin(), effect.image->end()));
    auto call = answersTrue(plugin, QStringLiteral("videoTrack/setBackgroundEffect"), std::move(arguments));
    const bool applied = co_await std::move(call);
    co_return applied;
}

QCoro::Task<bool> VebrinVideoEffects::isSupported(media::MediaPlugin &plugin)
{
    auto call = answersTrue(plugin, QStringLiteral("videoTrack/backgroundEffectSupported"), nullptr);
    const bool supported = co_await std::move(call);
    co_return supported;
}

QCoro::Task<> SilqNativeAudio::enable(media::MediaPlugin &plugin, SilqBackend backend)
{
    // The reply is dropped, so a failure shows only as an exception. The backend goes out as its
    // enum number, 2 for rnnoiseFendrel.
    auto call = plugin.invokeMethod(QStringLiteral("audioProcessing/setEnabled"),
                                    Json{{"enabled", true}, {"backendId", int(backend)}});
    co_await std::move(call);
}

QCoro::Task<> SilqNativeAudio::disable(media::MediaPlugin &plugin)
{
    auto call = plugin.invokeMethod(QStringLiteral("audioProcessing/setEnabled"), Json{{"enabled", false}, {"backendId", 0}});
    co_await std::move(call);
}

} // namespace voice
