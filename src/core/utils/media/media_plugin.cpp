/*
 * Supplies the plug-in that fails every call, and a volume helper that acts on audio tracks only.
 * Callers can thus hold a MediaPlugin in either case and meet its absence as an ordinary failed
 * task.
 */
#include "core/utils/media/media_plugin.h"

#include <stdexcept>

namespace mediaplugin {

namespace {

// Stands in where there is no plug-in: every call fails as a plug-in without an answer does.
class MissingPlugin final : public MediaPlugin
{
public:
    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(Json) override
    {
        throw std::runtime_error("Unable to getUserMedia: no media plug-in");
        // Never reached, but the co_return makes this a coroutine: the exception is stored in the
        // task and surfaces at co_await, not at the call.
        co_return {};
    }
    QCoro::Task<std::shared_ptr<PeerConnection>> createPeerConnection(Json) override
    {
        throw std::runtime_error("Unable to createPeerConnection: no media plug-in");
        co_return {};
    }
    QCoro::Task<> setVolume(std::shared_ptr<MediaStreamTrack>, double) override
    {
        throw std::runtime_error("Unable to setVolume: no media plug-in");
        co_return;
    }
};

} // namespace

std::shared_ptr<MediaPlugin> missingPlugin()
{
    return std::make_shared<MissingPlugin>();
}

QCoro::Task<> setVolume(std::shared_ptr<MediaPlugin> plugin, std::shared_ptr<MediaStreamTrack> track, double volume)
{
    // Null arguments and video tracks finish quietly, without an error.
    if (!plugin || !track || track->kind() != QLatin1String("audio"))
        co_return;
    auto call = plugin->setVolume(track, volume);
    co_await std::move(call);
}

} // namespace mediaplugin
