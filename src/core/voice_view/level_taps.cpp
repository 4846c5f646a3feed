#include "core/voice_view/level_taps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "core/base/clock.h"
#include "core/media/plugin/voice_levels.h"

namespace voice_levels {

namespace {

// The counter of a read entry: an integer, or a finite number taken as one; anything else ends the read.
qint64 levelCounterOf(const Json &value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_unsigned())
        return qint64(std::min<std::uint64_t>(value.get<std::uint64_t>(), std::uint64_t(INT64_MAX)));
    if (value.is_number_float()) {
        const double v = value.get<double>();
        if (std::isfinite(v) && std::abs(v) < 9.0e18)
            return qint64(v);
    }
    throw std::runtime_error("a level tap's counter is not a number");
}

} // namespace

ChannelVoiceLevelTaps::ChannelVoiceLevelTaps(media::VoiceLevelsChannel &channel, TimerSource &timers,
                                             const Clock &clock, QObject *parent)
    : QObject(parent), m_channel(channel), m_timers(timers), m_clock(clock), m_startMs(clock.nowMs())
{}

ChannelVoiceLevelTaps::~ChannelVoiceLevelTaps()
{
    dispose();
    *m_alive = false;
}

qint64 ChannelVoiceLevelTaps::elapsedMs() const
{
    return m_clock.nowMs() - m_startMs;
}

ChannelVoiceLevelTaps::Tap *ChannelVoiceLevelTaps::find(const QString &identity) const
{
    for (const auto &[id, tap] : m_taps)
        if (id == identity)
            return tap.get();
    return nullptr;
}

ChannelVoiceLevelTaps::Tap *ChannelVoiceLevelTaps::live(const QString &identity) const
{
    Tap *tap = find(identity);
    if (!tap || !tap->hasSamples || elapsedMs() - tap->changedAtMs > kStaleAfterMs)
        return nullptr;
    return tap;
}

bool ChannelVoiceLevelTaps::holds(const TapPtr &tap) const
{
    return std::any_of(m_taps.begin(), m_taps.end(), [&](const auto &entry) { return entry.second == tap; });
}

bool ChannelVoiceLevelTaps::started(const QString &identity) const
{
    const Tap *tap = find(identity);
    return tap && tap->started;
}

bool ChannelVoiceLevelTaps::failed(const QString &identity) const
{
    const Tap *tap = find(identity);
    return tap && tap->failed;
}

void ChannelVoiceLevelTaps::sync(const QList<TapTrack> &tracks)
{
    if (m_disposed)
        return;
    QList<QString> seen;
    for (const TapTrack &track : tracks) {
        if (track.identity.isEmpty() || track.trackId.isEmpty() || seen.contains(track.identity))
            continue;
        seen.append(track.identity);
        auto it = std::find_if(m_taps.begin(), m_taps.end(), [&](const auto &e) { return e.first == track.identity; });
        if (it == m_taps.end() || it->second->trackId != track.trackId) {
            auto fresh = std::make_shared<Tap>(track.trackId);
            if (it == m_taps.end()) {
                m_taps.emplace_back(track.identity, fresh);
            } else {
                stop(*it->second);
                it->second = fresh;
            }
            start(fresh);
        } else if (it->second->failed) {
            start(it->second);
        }
    }
    for (auto it = m_taps.begin(); it != m_taps.end();) {
        if (seen.contains(it->first)) {
            ++it;
            continue;
        }
        stop(*it->second);
        it = m_taps.erase(it);
    }
    if (m_taps.empty()) {
        if (m_timer)
            m_timer->cancel();
        m_timer.reset();
    } else if (!m_timer) {
        armTimer();
    }
}

void ChannelVoiceLevelTaps::start(const TapPtr &tap)
{
    tap->failed = false;
    std::weak_ptr<bool> alive = m_alive;
    m_channel.call(QStringLiteral("start"), Json{{"trackId", tap->trackId}},
                   [this, alive, tap](media::VoiceLevelsChannel::Reply reply) {
                       const bool ok = !reply.failed && reply.value.is_boolean() && reply.value.get<bool>();
                       tap->started = ok;
                       tap->failed = !ok;
                       if (!ok)
                           return;
                       // A tap replaced, removed or disposed while its start was out goes at once.
                       if (alive.expired() || !*alive.lock() || m_disposed || !holds(tap)) {
                           tap->started = false;
                           if (!alive.expired() && *alive.lock())
                               m_channel.call(QStringLiteral("stop"), Json{{"trackId", tap->trackId}}, [](auto) {});
                       }
                   });
}

void ChannelVoiceLevelTaps::stop(Tap &tap)
{
    if (!tap.started)
        return;
    tap.started = false;
    m_channel.call(QStringLiteral("stop"), Json{{"trackId", tap.trackId}}, [](media::VoiceLevelsChannel::Reply) {});
}

void ChannelVoiceLevelTaps::armTimer()
{
    m_timer = m_timers.start(this, std::chrono::milliseconds(kReadEveryMs), [this] {
        armTimer();
        read();
    });
}

void ChannelVoiceLevelTaps::read()
{
    if (m_reading || m_disposed)
        return;
    Json ids = Json::array();
    for (const auto &[identity, tap] : m_taps)
        if (tap->started)
            ids.push_back(tap->trackId);
    if (ids.empty())
        return;
    m_reading = true;
    std::weak_ptr<bool> alive = m_alive;
    m_channel.call(QStringLiteral("read"), Json{{"trackIds", std::move(ids)}, {"samples", 2048}},
                   [this, alive](media::VoiceLevelsChannel::Reply reply) {
                       if (alive.expired() || !*alive.lock())
                           return;
                       if (!reply.failed && !reply.value.is_null() && !m_disposed) {
                           try {
                               takeRead(reply.value);
                           } catch (...) {
                               // The taps taken before the fault keep their new data.
                           }
                       }
                       m_reading = false;
                   });
}

void ChannelVoiceLevelTaps::takeRead(const Json &reply)
{
    for (const auto &[identity, tap] : m_taps) {
        const Json *entry = json::member(reply, tap->trackId.toStdString());
        if (!entry || !entry->is_array() || entry->size() < 3)
            continue;
        const std::optional<std::size_t> count = media::float32Count((*entry)[2]);
        if (!count)
            continue;
        const qint64 counter = levelCounterOf((*entry)[0]);
        const Json &rateValue = (*entry)[1];
        const double rate = rateValue.is_number() ? rateValue.get<double>() : std::nan("");
        if (!std::isfinite(rate) || rate <= 0 || rate > kHighestSampleRate || *count > media::kVoiceLevelSamples)
            continue;
        if (counter != tap->counter) {
            tap->counter = counter;
            tap->changedAtMs = elapsedMs();
        }
        tap->rate = rate;
        tap->samples.resize(*count);
        media::readFloat32List((*entry)[2], tap->samples.data(), *count);
        tap->hasSamples = true;
    }
}

std::optional<double> ChannelVoiceLevelTaps::levelOf(const QString &identity, double dt)
{
    Tap *tap = live(identity);
    if (!tap)
        return std::nullopt;
    const double level = levelOfDecibels(blockDecibels(tap->samples.data(), tap->samples.size()));
    if (level > 0) {
        tap->pitchClock += dt;
        if (tap->pitchClock >= kPitchEvery) {
            tap->pitchClock = 0;
            const std::optional<double> hz = tap->estimator.estimate(tap->samples.data(), tap->samples.size(), tap->rate);
            tap->pitch = hz ? std::optional<double>(pitchOfFrequency(*hz)) : std::nullopt;
        }
    } else {
        tap->pitch.reset();
    }
    return level;
}

std::optional<double> ChannelVoiceLevelTaps::pitchOf(const QString &identity) const
{
    const Tap *tap = live(identity);
    return tap ? tap->pitch : std::nullopt;
}

void ChannelVoiceLevelTaps::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
    for (auto &[identity, tap] : m_taps)
        stop(*tap);
    m_taps.clear();
}

namespace {

// Answers every call at once: "start" true, the rest null.
class LevelProbeChannel final : public media::VoiceLevelsChannel
{
public:
    void call(const QString &method, Json, Done done) override
    {
        done({method == u"start" ? Json(true) : Json(nullptr), false});
    }
};

// Timers that never fire.
class LevelProbeTimers final : public TimerSource
{
public:
    std::shared_ptr<TimerHandle> start(QObject *, std::chrono::milliseconds, std::function<void()>) override
    {
        struct Idle final : TimerHandle
        {
            void cancel() override {}
            bool isActive() const override { return false; }
        };
        return std::make_shared<Idle>();
    }
};

} // namespace

int probeReadReply(const Json &reply)
{
    LevelProbeChannel channel;
    LevelProbeTimers timers;
    const Clock clock([] { return qint64(1000); });
    ChannelVoiceLevelTaps taps(channel, timers, clock);
    taps.sync({{QStringLiteral("a"), QStringLiteral("ta")},
               {QStringLiteral("b"), QStringLiteral("tb")},
               {QStringLiteral("c"), QStringLiteral("tc")}});
    try {
        taps.takeRead(reply);
    } catch (...) {
    }
    int liveTaps = 0;
    for (const char *id : {"a", "b", "c"}) {
        const QString identity = QString::fromLatin1(id);
        if (taps.levelOf(identity, kPitchEvery)) {
            ++liveTaps;
            (void)taps.pitchOf(identity);
        }
    }
    return liveTaps;
}

} // namespace voice_levels
