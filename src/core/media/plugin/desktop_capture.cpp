/*
 * Keeps a list of capturable screens and windows in step with the native half, and questions a
 * running capture about its frames and stalls. The list is filled by the reply in getSources and
 * edited by events from the plugin's event channel, matched by source id; listeners hear of an
 * event after the list or source has changed. The probe works apart from that list: it turns a
 * failed invocation or a reply that is not an object into an ordinary "unsupported" value, whereas
 * the capturer's own requests throw on a null reply.
 */
#include "core/media/plugin/desktop_capture.h"

#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/media/plugin/media_failure.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/wire.h"

namespace media {

namespace {

QByteArray bytesOf(const Json &value)
{
    const auto &b = value.get_binary();
    return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()));
}

// A number truncated to an integer; 0 when absent or not a number.
qint64 truncated(const Json &map, const char *key)
{
    const Json *v = json::member(map, key);
    if (!v || !v->is_number())
        return 0;
    const double d = v->get<double>();
    // Converting a double outside the qint64 range is undefined, so the bounds stay inside it
    // (about 9.22e18). Written as a negated range, the test also catches NaN, which fails both
    // comparisons. In range, 33.9 becomes 33 and -1.5 becomes -1.
    if (!(d > -9.0e18 && d < 9.0e18))
        return 0;
    return qint64(d);
}

std::optional<qint64> truncatedOrNone(const Json &map, const char *key)
{
    const Json *v = json::member(map, key);
    if (!v || !v->is_number())
        return std::nullopt;
    return truncated(map, key);
}

QCoro::Task<> sleepOn(TimerSource &timers, std::chrono::milliseconds delay)
{
    // The signal and the timer handle both live in this coroutine's frame until the wait ends, so
    // the raw pointer in the callback stays valid while the timer is pending.
    auto done = std::make_shared<async::CompletionSignal>();
    const auto timer = timers.start(done.get(), delay, [signal = done.get()] { signal->complete(); });
    co_await done->wait();
}

} // namespace

QString desktopSourceTypeToString(DesktopSourceType type)
{
    return type == DesktopSourceType::window ? QStringLiteral("window") : QStringLiteral("screen");
}

DesktopSourcePtr DesktopCapturerSourceNative::fromMap(const Json &map)
{
    auto source = std::make_shared<DesktopCapturerSourceNative>();
    source->id = wire::text(map, "id");
    source->name = wire::text(map, "name");
    source->type = wire::text(map, "type") == QLatin1String("window") ? DesktopSourceType::window
                                                                       : DesktopSourceType::screen;
    const Json &size = wire::object(map, "thumbnailSize");
    wire::integer(size, "width");
    wire::integer(size, "height");
    // An absent or null thumbnail leaves the field unset; any other value that is not bytes is
    // malformed.
    const Json *thumbnail = json::member(map, "thumbnail");
    if (thumbnail && !thumbnail->is_null()) {
        if (!thumbnail->is_binary())
            wire::malformed("thumbnail");
        source->thumbnail = bytesOf(*thumbnail);
    }
    return source;
}

DesktopCapturerNative::DesktopCapturerNative(MediaPlugin &plugin) : m_plugin(plugin)
{
    // An event is expected as an object with exactly one key, its name: {"desktopSourceRemoved":
    // {"id": "5"}} reaches onEvent as that name and {"id": "5"}. Other shapes are ignored. A
    // standard exception from the handling is logged here and does not escape into the stream.
    plugin.eventChannel().stream().listen(&plugin, [this](const Json &wrapped) {
        if (!wrapped.is_object() || wrapped.size() != 1)
            return;
        const QString name = QString::fromStdString(wrapped.begin().key());
        try {
            onEvent(name, wrapped.begin().value());
        } catch (const std::exception &e) {
            qCWarning(lcMedia).noquote() << QStringLiteral("[media] %1 dropped:").arg(name) << e.what();
        }
    });
}

qsizetype DesktopCapturerNative::indexOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_sources.size(); ++i)
        if (m_sources[i]->id == id)
            return i;
    return -1;
}

QList<DesktopSourcePtr> DesktopCapturerNative::sources() const
{
    return m_sources;
}

void DesktopCapturerNative::onEvent(const QString &name, const Json &event)
{
    if (name == QLatin1String("desktopSourceAdded")) {
        DesktopSourcePtr source = DesktopCapturerSourceNative::fromMap(event);
        // A repeated announcement keeps the existing object, whose streams may already have
        // listeners.
        if (indexOf(source->id) >= 0)
            return;
        m_sources << source;
        m_added.add(source);
    } else if (name == QLatin1String("desktopSourceRemoved")) {
        const qsizetype i = indexOf(wire::text(event, "id"));
        if (i < 0)
            return;
        const DesktopSourcePtr source = m_sources.takeAt(i);
        m_removed.add(source);
    } else if (name == QLatin1String("desktopSourceThumbnailChanged")) {
        const qsizetype i = indexOf(wire::text(event, "id"));
        if (i < 0)
            return;
        const DesktopSourcePtr source = m_sources[i];
        const Json *thumbnail = json::member(event, "thumbnail");
        // A missing thumbnail clears the picture and is reported on the capturer's stream only,
        // since the source's own stream carries the bytes. One that is present but not bytes
        // leaves the old picture in place.
        if (!thumbnail) {
            source->thumbnail.reset();
            m_thumbnailChanged.add(source);
            qCWarning(lcMedia).noquote() << "desktopSourceThumbnailChanged: missing thumbnail";
            return;
        }
        if (!thumbnail->is_binary()) {
            qCWarning(lcMedia).noquote() << "desktopSourceThumbnailChanged: thumbnail is not bytes";
            return;
        }
        source->thumbnail = bytesOf(*thumbnail);
        m_thumbnailChanged.add(source);
        source->m_thumbnailChanged.add(*source->thumbnail);
    } else if (name == QLatin1String("desktopSourceNameChanged")) {
        const qsizetype i = indexOf(wire::text(event, "id"));
        if (i < 0)
            return;
        const DesktopSourcePtr source = m_sources[i];
        source->name = wire::text(event, "name");
        m_nameChanged.add(source);
        source->m_nameChanged.add(source->name);
    }
}

QCoro::Task<QList<DesktopSourcePtr>> DesktopCapturerNative::getSources(QStringList types)
{
    // Emptied before the request, so a failed call does not bring the old sources back. Objects
    // returned earlier leave the list here, and later events update their replacements instead.
    m_sources.clear();
    Json list = Json::array();
    for (const QString &t : types)
        list.push_back(t);
    auto call = m_plugin.invokeMethod(QStringLiteral("getDesktopSources"), Json{{"types", list}});
    const Json reply = co_await std::move(call);
    if (reply.is_null())
        throw MediaFailure(QStringLiteral("getDesktopSources return null, something wrong"));
    for (const Json &map : wire::list(reply, "sources")) {
        DesktopSourcePtr source = DesktopCapturerSourceNative::fromMap(map);
        // An added event may have arrived during the wait, and the reply may repeat an id. In both
        // cases the newer object takes over the existing position, which keeps one entry per id.
        // Sources from a reply are not announced on added().
        const qsizetype i = indexOf(source->id);
        if (i >= 0)
            m_sources[i] = source;
        else
            m_sources << source;
    }
    co_return QList<DesktopSourcePtr>(m_sources);
}

QCoro::Task<bool> DesktopCapturerNative::updateSources(QStringList types)
{
    Json list = Json::array();
    for (const QString &t : types)
        list.push_back(t);
    auto call = m_plugin.invokeMethod(QStringLiteral("updateDesktopSources"), Json{{"types", list}});
    const Json reply = co_await std::move(call);
    if (reply.is_null())
        throw MediaFailure(QStringLiteral("updateSources return null, something wrong"));
    co_return wire::boolean(reply, "result");
}

QString DesktopCaptureSize::toString() const
{
    return QStringLiteral("DesktopCaptureSize(%1x%2)").arg(firstWidth).arg(firstHeight);
}

QString DesktopCaptureCapabilities::toString() const
{
    const auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("DesktopCaptureCapabilities(patched: %1, wgcWindow: %2, scales: %3)")
        .arg(b(patched), b(wgcWindow), b(scales));
}

// Video figures fall back to 0, while audio and Wi-Fi figures stay empty when the reply lacks
// them, which keeps "not reported" apart from a reported 0.
DesktopCaptureGaps DesktopCaptureGaps::fromMap(const Json &map)
{
    DesktopCaptureGaps g;
    g.videoCount = truncated(map, "videoCount");
    g.videoTotalMs = truncated(map, "videoTotalMs");
    g.videoMaxMs = truncated(map, "videoMaxMs");
    g.audioCount = truncatedOrNone(map, "audioCount");
    g.audioTotalMs = truncatedOrNone(map, "audioTotalMs");
    g.audioMaxMs = truncatedOrNone(map, "audioMaxMs");
    g.wifiStalls = truncatedOrNone(map, "wifiStalls");
    g.wifiStallMs = truncatedOrNone(map, "wifiStallMs");
    return g;
}

QCoro::Task<DesktopCaptureProbe::ProbeRead> DesktopCaptureProbe::read(QString trackId)
{
    auto call = caught(m_plugin.invokeMethod(QStringLiteral("getDesktopCaptureSize"), Json{{"trackId", trackId}}));
    const Caught<Json> got = co_await std::move(call);
    // A failed call or a non-object reply means unsupported, which ends the polling. The error is
    // tested first because the value is read only after success.
    if (got.error || !got.value->is_object())
        co_return ProbeRead{};
    const Json &reply = *got.value;
    const qint64 frames = truncated(reply, "frames");
    const qint64 width = truncated(reply, "firstWidth");
    const qint64 height = truncated(reply, "firstHeight");
    // The method answered but has no usable size yet, so the caller goes on polling. The upper
    // bounds keep the narrowing to int exact.
    if (frames < 1 || width < 1 || height < 1 || width > INT_MAX || height > INT_MAX)
        co_return ProbeRead{true, std::nullopt};
    co_return ProbeRead{true, DesktopCaptureSize{int(width), int(height)}};
}

QCoro::Task<std::optional<DesktopCaptureSize>> DesktopCaptureProbe::waitForFirstFrame(QString trackId)
{
    MediaPlugin *plugin = &m_plugin;
    const qint64 deadline = plugin->clock().nowMs() + kWaitLimit.count();
    for (;;) {
        auto reading = read(trackId);
        const ProbeRead got = co_await std::move(reading);
        if (!got.supported)
            co_return std::nullopt;
        if (got.size)
            co_return got.size;
        // Tested after a read, so at least one read happens whatever the clock says. With a start
        // at 10000 the deadline is 11500, and a check at exactly 11500 still sleeps 50 ms and
        // reads once more.
        if (plugin->clock().nowMs() > deadline)
            co_return std::nullopt;
        auto waiting = sleepOn(plugin->timers(), kPollInterval);
        co_await std::move(waiting);
    }
}

QCoro::Task<DesktopCaptureCapabilities> DesktopCaptureProbe::readCapabilities()
{
    auto call = caught(m_plugin.invokeMethod(QStringLiteral("getDesktopCaptureCapabilities")));
    const Caught<Json> got = co_await std::move(call);
    if (got.error || !got.value->is_object())
        co_return DesktopCaptureCapabilities{};
    const auto flag = [&reply = *got.value](const char *key) {
        const Json *v = json::member(reply, key);
        return v && v->is_boolean() && v->get<bool>();
    };
    // The values fill the struct in declaration order, so reordering its fields would mix up the
    // flags.
    co_return DesktopCaptureCapabilities{flag("patchedLibwebrtc"), flag("wgcWindow"), flag("scalesToConstraints")};
}

QCoro::Task<DesktopCaptureCapabilities> DesktopCaptureProbe::capabilities()
{
    // Callers that come while the first request is pending wait for that same task. The all-false
    // result of a failed request is kept as well, so it is not asked again.
    if (!m_capabilities)
        m_capabilities = async::SharedTask<DesktopCaptureCapabilities>::start(readCapabilities());
    const auto shared = *m_capabilities;
    auto waiting = shared.result();
    const DesktopCaptureCapabilities caps = co_await std::move(waiting);
    co_return caps;
}

QCoro::Task<std::optional<DesktopCaptureGaps>> DesktopCaptureProbe::gaps(QString trackId)
{
    auto call = caught(m_plugin.invokeMethod(QStringLiteral("getDesktopCaptureGaps"), Json{{"trackId", trackId}}));
    const Caught<Json> got = co_await std::move(call);
    if (got.error || !got.value->is_object())
        co_return std::nullopt;
    co_return DesktopCaptureGaps::fromMap(*got.value);
}

} // namespace media
