// The media plug-in's program side fed arbitrary replies and events: a native half answers every
// method with the next value of the input and, between operations, sends the next values as
// events on the channels of the objects made so far. Nothing may crash; a reply or event that
// cannot be read fails its one operation or is dropped. Input: JSON values separated by 0x1E, the
// first byte of each choosing the channel of an event (used for values after the replies).
#include <QCoreApplication>

#include "core/base/caught.h"
#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/media/plugin/data_channel.h"
#include "core/media/plugin/desktop_capture.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/media_stream.h"
#include "core/media/plugin/peer_connection.h"
#include "core/media/plugin/video_renderer.h"
#include "fuzz_support.h"

namespace {

// Answers at once, from the input; a value {"error": text} is a native error, {"missing": 1} a
// missing method.
class FuzzHalf final : public media::NativeHalf
{
public:
    QList<Json> values;
    int next = 0;

    Json take() { return next < values.size() ? values[next++] : Json(nullptr); }
    void invoke(const QString &method, Json, Done done) override
    {
        const Json v = take();
        if (v.is_object() && v.size() == 1 && v.contains("error") && v["error"].is_string())
            done(media::NativeReply::failed(v["error"].get<QString>()));
        else if (v.is_object() && v.size() == 1 && v.contains("missing"))
            done(media::NativeReply::missing(method));
        else
            done(media::NativeReply::ok(v));
    }
    void setEventSink(EventSink sink) override { events = std::move(sink); }
    void setFrameSink(FrameSink sink) override { frames = std::move(sink); }
    EventSink events;
    FrameSink frames;
};

QCoro::Task<> drive(media::MediaPlugin *plugin, QStringList *names)
{
    using namespace media;
    auto makePc = caught(plugin->factory().createPeerConnection(Json::object()));
    const Caught<PeerConnectionPtr> pc = co_await std::move(makePc);
    if (pc.value && *pc.value) {
        const PeerConnectionPtr c = *pc.value;
        names->append(QLatin1String(channels::kPeerConnectionPrefix) + c->peerConnectionId());
        c->onTrack = [](const RTCTrackEvent &) {};
        c->onRemoveTrack = [](const StreamPtr &, const TrackPtr &) {};
        plugin->opusStereoTrackIds().insert(QStringLiteral("a"));
        auto offer = caught(c->createOffer());
        co_await std::move(offer);
        auto answer = caught(c->createAnswer());
        co_await std::move(answer);
        auto remote = caught(c->setRemoteDescription(RTCSessionDescription{QStringLiteral("v=0"), QStringLiteral("answer")}));
        co_await std::move(remote);
        auto senders = caught(c->getSenders());
        const Caught<QList<SenderPtr>> got = co_await std::move(senders);
        if (got.value)
            for (const SenderPtr &s : *got.value) {
                auto set = caught(s->setParameters(s->parameters()));
                co_await std::move(set);
                auto stats = caught(s->getStats());
                co_await std::move(stats);
            }
        auto receivers = caught(c->getReceivers());
        co_await std::move(receivers);
        auto transceiver = caught(c->addTransceiver(nullptr, QStringLiteral("video"), {}));
        co_await std::move(transceiver);
        auto stats = caught(c->getStats());
        co_await std::move(stats);
        auto dc = caught(c->createDataChannel(QStringLiteral("_reliable"), {}));
        const Caught<DataChannelPtr> channel = co_await std::move(dc);
        if (channel.value && *channel.value) {
            names->append(QLatin1String(channels::kDataChannelPrefix) + c->peerConnectionId() + (*channel.value)->handle());
            auto amount = caught((*channel.value)->getBufferedAmount());
            co_await std::move(amount);
        }
    }
    auto capture = caught(plugin->mediaDevices().getDisplayMedia(Json{{"video", Json::object()}}));
    co_await std::move(capture);
    auto devices = caught(plugin->mediaDevices().enumerateDevices());
    co_await std::move(devices);
    auto sources = caught(plugin->desktopCapturer().getSources({QStringLiteral("screen")}));
    co_await std::move(sources);
    auto caps = caught(plugin->captureProbe().capabilities());
    co_await std::move(caps);
    auto gaps = caught(plugin->captureProbe().gaps(QStringLiteral("t")));
    co_await std::move(gaps);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    QList<Json> values;
    QList<uint8_t> picks;
    for (const QByteArray &piece : QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\x1E')) {
        if (piece.isEmpty())
            continue;
        picks << uint8_t(piece[0]);
        values << json::parse(piece.mid(1)).value_or(Json(nullptr));
    }
    Clock clock([] { return qint64(0); });
    auto half = std::make_shared<FuzzHalf>();
    half->values = values;
    {
        media::MediaPlugin plugin(fuzzing::appContext().timers(), clock);
        plugin.install(half);
        auto renderer = std::make_shared<media::RTCVideoRenderer>(plugin);
        QStringList channels{QLatin1String(media::channels::kGlobal)};
        auto init = caught(renderer->initialize());
        Q_UNUSED(init);
        if (renderer->textureId())
            channels << QLatin1String(media::channels::kTexturePrefix) + QString::number(*renderer->textureId());
        auto driving = drive(&plugin, &channels);
        // Whatever the replies left over arrives as events, each on the channel its first byte picks.
        for (int i = half->next; i < values.size(); ++i)
            if (half->events)
                half->events(channels[picks[i] % channels.size()], values[i]);
        if (half->frames && renderer->textureId())
            half->frames(*renderer->textureId(), QImage(2, 2, QImage::Format_RGB32));
        QCoreApplication::sendPostedEvents();
        auto disposing = caught(renderer->dispose());
        Q_UNUSED(disposing);
        QCoreApplication::sendPostedEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
