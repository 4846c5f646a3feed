// The call's rolling clip: the last seconds of the voices that were included, and of the
// microphones while they are included and not muted, added into one 48 kHz mono ring. Each
// voice is taken ahead of its volume (the microphone after its isolation), so that what one
// member hears louder or softer is kept as it was sent. The ring lives in this process's memory
// only: "stop" and the end of the engine drop it, and a voice whose consent is withdrawn while
// it is in the call takes the whole ring with it (its part cannot be told from the rest).
//
// Each piece is placed by when it arrived; a voice's pieces then follow one another, so that a
// burst from a jitter buffer is not piled on itself, until the voice drifts more than 100 ms off
// the clock (a gap, a restart) and is placed afresh.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/media/plugin/voice_levels.h"
#include "engine.h"

namespace media::gst {

struct ClipRing
{
    static constexpr int kRate = 48000;
    static constexpr qint64 kDrift = kRate / 10;

    std::mutex mutex;
    bool running = false;
    std::vector<float> samples; // the ring, `size()` samples long while running
    std::chrono::steady_clock::time_point origin;
    qint64 oldest = 0; // absolute index of the first sample kept
    qint64 newest = 0; // absolute index one past the newest sample

    qint64 nowIndex() const
    {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - origin);
        return qint64(ns.count() * kRate / 1000000000LL);
    }
    qint64 capacity() const { return qint64(samples.size()); }

    // Moves the newest edge to `to`, silence in between.
    void advance(qint64 to)
    {
        if (to <= newest)
            return;
        const qint64 cap = capacity();
        for (qint64 i = std::max(newest, to - cap); i < to; ++i)
            samples[std::size_t(i % cap)] = 0.0f;
        newest = to;
        oldest = std::max(oldest, newest - cap);
    }

    void add(qint64 at, const float *s, qint64 n)
    {
        const qint64 cap = capacity();
        advance(at + n);
        for (qint64 i = std::max<qint64>(0, oldest - at); i < n; ++i)
            samples[std::size_t((at + i) % cap)] += s[i];
    }

    void start(qint64 seconds)
    {
        samples.assign(std::size_t(seconds * kRate), 0.0f);
        origin = std::chrono::steady_clock::now();
        oldest = newest = 0;
        running = true;
    }

    void clear()
    {
        std::fill(samples.begin(), samples.end(), 0.0f);
        oldest = newest = std::max(newest, nowIndex());
    }

    void stop()
    {
        running = false;
        std::vector<float>().swap(samples);
        oldest = newest = 0;
    }
};

namespace {

GstPadProbeReturn intoClip(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    ClipFeed &feed = **static_cast<std::shared_ptr<ClipFeed> *>(data);
    if (!feed.included.load(std::memory_order_relaxed))
        return GST_PAD_PROBE_OK;
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return GST_PAD_PROBE_OK;
    const auto *s = reinterpret_cast<const float *>(map.data);
    const qint64 n = qint64(map.size / sizeof(float));
    {
        ClipRing &ring = *feed.ring;
        std::lock_guard lock(ring.mutex);
        // Asked again under the ring's lock: a voice withdrawn while this buffer waited for the
        // lock adds nothing after the ring was cleared for it.
        if (ring.running && n > 0 && feed.included.load(std::memory_order_relaxed)) {
            const qint64 arrived = ring.nowIndex() - n;
            if (feed.cursor < 0 || std::abs(feed.cursor - arrived) > ClipRing::kDrift)
                feed.cursor = arrived;
            ring.add(feed.cursor, s, n);
            feed.cursor += n;
        }
    }
    gst_buffer_unmap(buffer, &map);
    return GST_PAD_PROBE_OK;
}

} // namespace

void feedClip(GstElement *element, const char *padName, const std::shared_ptr<ClipFeed> &feed)
{
    Ref<GstPad> pad(gst_element_get_static_pad(element, padName));
    if (!pad)
        return;
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, intoClip, new std::shared_ptr<ClipFeed>(feed),
                      [](gpointer p) { delete static_cast<std::shared_ptr<ClipFeed> *>(p); });
}

std::shared_ptr<ClipFeed> Engine::newClipFeed()
{
    if (!clipRing)
        clipRing = std::make_shared<ClipRing>();
    auto feed = std::make_shared<ClipFeed>();
    feed->ring = clipRing;
    return feed;
}

void Engine::applyClip()
{
    if (!clipRing)
        return;
    std::lock_guard lock(clipRing->mutex);
    const auto set = [](ClipFeed &feed, bool on) {
        if (!on)
            feed.cursor = -1; // placed afresh when it comes back
        feed.included = on;
    };
    for (auto &[id, t] : remoteTracks)
        if (t.clip)
            set(*t.clip, clipRing->running && clipIncluded.contains(id));
    for (auto &[id, t] : localTracks)
        if (t.clip)
            set(*t.clip, clipRing->running && clipIncludeLocal && !clipLocalMuted);
}

NativeReply Engine::clipCall(const QString &m, const Json &args)
{
    if (!clipRing)
        clipRing = std::make_shared<ClipRing>();
    ClipRing &ring = *clipRing;
    if (m == u"isSupported")
        return NativeReply::ok(true);
    if (m == u"start") {
        const double seconds = number(args, "seconds").value_or(30);
        const double rate = number(args, "sampleRate").value_or(ClipRing::kRate);
        if (!(seconds >= 1 && seconds <= 60) || rate != ClipRing::kRate)
            return NativeReply::failed(QStringLiteral("the clip takes 1 to 60 seconds at 48000 Hz"));
        {
            std::lock_guard lock(ring.mutex);
            ring.start(qint64(seconds));
        }
        applyClip();
        return NativeReply::ok();
    }
    if (m == u"stop") {
        {
            std::lock_guard lock(ring.mutex);
            ring.stop();
        }
        applyClip();
        return NativeReply::ok();
    }
    if (m == u"setIncluded") {
        QSet<QString> ids;
        for (const Json &id : json::leading(args, "participantSids", 4096))
            if (id.is_string())
                ids.insert(QString::fromStdString(id.get<std::string>()));
        // A voice still in the call that is no longer included withdrew its consent.
        bool withdrawn = false;
        for (const QString &id : std::as_const(clipIncluded))
            withdrawn = withdrawn || (!ids.contains(id) && remoteTracks.count(id));
        clipIncluded = std::move(ids);
        // The feeds stop first, then the ring is cleared: nothing of the withdrawn voice comes after.
        applyClip();
        if (withdrawn) {
            std::lock_guard lock(ring.mutex);
            if (ring.running)
                ring.clear();
        }
        return NativeReply::ok();
    }
    if (m == u"setIncludeLocal" || m == u"setLocalMuted") {
        const Json *flag = json::member(args, m == u"setIncludeLocal" ? "include" : "muted");
        if (!flag || !flag->is_boolean())
            return NativeReply::failed(m + QStringLiteral(" needs a bool"));
        if (m == u"setLocalMuted") {
            clipLocalMuted = flag->get<bool>();
        } else {
            const bool withdrawn = clipIncludeLocal && !flag->get<bool>();
            clipIncludeLocal = flag->get<bool>();
            if (withdrawn) {
                applyClip();
                std::lock_guard lock(ring.mutex);
                if (ring.running)
                    ring.clear();
            }
        }
        applyClip();
        return NativeReply::ok();
    }
    if (m == u"snapshot") {
        // Oldest first: the ring's tail from the oldest sample on, then its head, copied once
        // into the reply's float list.
        std::vector<std::uint8_t> bytes;
        {
            std::lock_guard lock(ring.mutex);
            if (ring.running) {
                ring.advance(ring.nowIndex());
                const qint64 cap = ring.capacity();
                const auto from = std::size_t(ring.oldest % cap);
                const auto count = std::size_t(ring.newest - ring.oldest);
                const std::size_t first = std::min(count, std::size_t(cap) - from);
                bytes.resize(count * sizeof(float));
                // An empty ring copies nothing (memcpy takes no null pointer, even for no bytes).
                if (first > 0)
                    std::memcpy(bytes.data(), ring.samples.data() + from, first * sizeof(float));
                if (count > first)
                    std::memcpy(bytes.data() + first * sizeof(float), ring.samples.data(),
                                (count - first) * sizeof(float));
            }
        }
        return NativeReply::ok(Json::binary(std::move(bytes), kFloat32Subtype));
    }
    return NativeReply::missing(QLatin1String("clipBuffer/") + m);
}

} // namespace media::gst
