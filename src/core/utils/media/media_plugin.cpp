#include "core/utils/media/media_plugin.h"

#include <stdexcept>

namespace mediaplugin {

namespace {

// Stands in while no plug-in is installed: every call fails as a plug-in without an answer does.
class MissingPlugin final : public MediaPlugin
{
public:
    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(Json) override
    {
        throw std::runtime_error("Unable to getUserMedia: no media plug-in");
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

std::shared_ptr<MediaPlugin> &slot()
{
    static std::shared_ptr<MediaPlugin> plugin = std::make_shared<MissingPlugin>();
    return plugin;
}

} // namespace

MediaPlugin &MediaPlugin::instance()
{
    return *slot();
}

void MediaPlugin::setInstance(std::shared_ptr<MediaPlugin> plugin)
{
    slot() = plugin ? std::move(plugin) : std::make_shared<MissingPlugin>();
}

QCoro::Task<> setVolume(std::shared_ptr<MediaStreamTrack> track, double volume)
{
    if (!track || track->kind() != QLatin1String("audio"))
        co_return;
    auto call = MediaPlugin::instance().setVolume(track, volume);
    co_await std::move(call);
}

} // namespace mediaplugin
