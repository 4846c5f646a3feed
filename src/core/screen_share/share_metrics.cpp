/*
 * Condenses periodic samples into one small JSON summary. Momentary values go into series that
 * keep mean, minimum and maximum, and cumulative counters go through MetricCounter, which adds up
 * growth only. The collector's add() spreads each sample over these, and toJson() reads them
 * without changing anything, so it can be called while samples still come in. A sample in which no
 * layer's byte counter moved is counted as idle and goes no further, which keeps pauses out of the
 * averages.
 */
#include "core/screen_share/share_metrics.h"

#include <cmath>

#include "core/screen_share/stat_values.h"

namespace screen_share {

namespace {

double roundedTo(double v, double scale)
{
    // With scale 10, 12.34 becomes 123.4, then 123, then 12.3.
    return std::round(v * scale) / scale; // std::round rounds halves away from zero
}


Json number(double v, int decimals)
{
    return decimals == 0 ? Json(wholeNumber(v)) : Json(v);
}

} // namespace

void MetricSeries::add(std::optional<double> value)
{
    // One NaN would stay in the sum for good and spoil the mean, so non-finite values are dropped
    // before they are counted.
    if (!value || !std::isfinite(*value))
        return;
    ++m_count;
    m_sum += *value;
    if (!m_min || *value < *m_min)
        m_min = value;
    if (!m_max || *value > *m_max)
        m_max = value;
}

std::optional<Json> MetricSeries::toJson(int decimals) const
{
    if (m_count == 0)
        return std::nullopt;
    // Any number of decimals other than 1 or 2 falls back to scale 1, and d then becomes 0 to
    // match, so the output is whole numbers.
    const double scale = decimals == 1 ? 10 : decimals == 2 ? 100 : 1;
    const int d = scale == 1 ? 0 : decimals;
    const double mean = roundedTo(m_sum / m_count, scale);
    const double min = roundedTo(*m_min, scale);
    const double max = roundedTo(*m_max, scale);
    Json out = Json::object();
    out["mean"] = number(mean, d);
    // Compared after rounding: values 29.8 and 30.1 all round to 30, so only the mean is written.
    if (min != mean)
        out["min"] = number(min, d);
    if (max != mean)
        out["max"] = number(max, d);
    return out;
}

std::optional<double> MetricCounter::next(std::optional<double> value)
{
    // A missing reading leaves m_last untouched, so the next valid one also brings in what was
    // gained meanwhile.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    const std::optional<double> previous = std::exchange(m_last, value);
    if (!previous)
        return std::nullopt;
    const double delta = *value - *previous;
    // m_last already holds the lower value here, and the total is kept. Readings 100, 150, 20, 50
    // give 50 + 30 = 80. Returning none and not 0 lets the caller tell "unknown" from "nothing
    // gained".
    if (delta < 0)
        return std::nullopt;
    m_total += delta;
    return delta;
}

void LayeredMetricCounter::next(const std::optional<QString> &layer, double value)
{
    const QString id = layer.value_or(QStringLiteral("?"));
    // Must run before the operator[] below, which inserts the id. An id listed twice in m_order
    // would be counted twice by total().
    if (!m_counters.contains(id))
        m_order.append(id);
    m_counters[id].next(value);
}

double LayeredMetricCounter::total() const
{
    double sum = 0;
    // QHash iteration order can differ between runs; summing in order of arrival keeps the
    // rounding of the doubles repeatable.
    for (const QString &id : m_order)
        sum += m_counters.value(id).total();
    return sum;
}

void GapTally::add(std::optional<qint64> count, std::optional<qint64> totalMs, std::optional<qint64> maxMs)
{
    // Count and duration are taken only as a pair, so both totals cover the same readings.
    if (!count || !totalMs)
        return;
    m_seen = true;
    m_count.next(double(*count));
    m_totalMs.next(double(*totalMs));
    // Kept as the highest value seen, not as a difference like the two counters.
    if (maxMs && *maxMs > m_maxMs)
        m_maxMs = *maxMs;
}

std::optional<Json> GapTally::toJson(bool withMax) const
{
    // m_seen separates "never reported" from "reported without gaps", which is written with a
    // count of 0.
    if (!m_seen)
        return std::nullopt;
    Json out{{"count", wholeNumber(m_count.total())}, {"total_ms", wholeNumber(m_totalMs.total())}};
    if (withMax)
        out["max_ms"] = m_maxMs;
    return out;
}

Json copyMetricNumbers(const Json &source, const QStringList &keys)
{
    Json out = Json::object();
    if (!source.is_object())
        return out;
    for (const QString &key : keys) {
        const Json *v = json::member(source, key.toStdString());
        if (!v)
            continue;
        // The type test has to come first, since get<double>() throws on a value that is not a
        // number.
        if (v->is_number() && std::isfinite(v->get<double>())) {
            out[key.toStdString()] = *v;
        } else if (v->is_object()) {
            Json reduced = Json::object();
            for (const char *part : {"mean", "min", "max"})
                if (const Json *p = json::member(*v, part); p && p->is_number() && std::isfinite(p->get<double>()))
                    reduced[part] = *p;
            // A map without any usable part is left out instead of appearing as an empty object.
            if (!reduced.empty())
                out[key.toStdString()] = std::move(reduced);
        }
    }
    return out;
}

Json screenShareFeedbackMetrics(const Json &share, const QList<Json> &viewers)
{
    constexpr qsizetype kMostViewers = 8;
    Json taken = Json::array();
    for (qsizetype i = 0; i < std::min(kMostViewers, viewers.size()); ++i)
        taken.push_back(viewers[i]);
    // Counts the reports kept, not those received: 10 viewers give 8. The size must be read before
    // the array is moved away below.
    Json out{{"share", share}, {"viewers_reported", taken.size()}};
    if (!taken.empty())
        out["viewers"] = std::move(taken);
    return out;
}

void countIn(QList<std::pair<QString, int>> &counts, const QString &key)
{
    for (auto &entry : counts)
        if (entry.first == key) {
            ++entry.second;
            return;
        }
    counts.append({key, 1});
}

Json countsJson(const QList<std::pair<QString, int>> &counts)
{
    Json out = Json::object();
    for (const auto &[key, n] : counts)
        out[key.toStdString()] = n;
    return out;
}

void ShareMetricsCollector::add(const QList<ShareLayerStats> &stats, const QList<ScreenShareEncoderSample> &encoder,
                                std::optional<qint64> bweKbps, const ScreenShareNetworkSample &network,
                                const std::optional<QString> &route, std::optional<double> sourceFps,
                                const std::optional<media::CpuMeter::Reading> &cpu)
{
    // Counted ahead of the idle exit, so "samples" includes the idle ones; processor load and
    // route are taken for those as well.
    ++m_samples;
    if (cpu) {
        m_cpuApp.add(cpu->app);
        m_cpuMachine.add(cpu->machine);
    }
    if (route)
        countIn(m_routes, *route);
    m_layers = std::max(m_layers, int(stats.size()));
    // Stays true only if there are layers and each one yields a gain. A layer's first reading or a
    // counter that fell makes the sum unknown, yet the loop goes on because every layer's baseline
    // has to advance.
    bool complete = !stats.isEmpty();
    double sent = 0;
    for (const ShareLayerStats &s : stats) {
        const std::optional<double> gained = m_bytes[s.rid.value_or(QStringLiteral("?"))].next(s.bytesSent);
        if (gained)
            sent += *gained;
        else
            complete = false;
    }
    // Idle needs proof: all gains known and all zero. The counters further down are not fed then,
    // but lose nothing, as their next reading is compared with the last one they saw.
    if (complete && sent == 0) {
        ++m_idle;
        return;
    }
    m_sourceFps.add(sourceFps);
    // Gains of 500000 and 125000 bytes give 625000 * 8 / 1000 / 5 = 1000 kbit/s. An incomplete sum
    // would read too low, so it is skipped.
    if (complete)
        m_kbps.add(sent * 8 / 1000 / kIntervalSeconds);

    const ShareLayerStats *top = nullptr;
    // Starting below zero lets a layer without a known size, area 0, still be chosen. On equal
    // areas the first layer wins.
    double most = -1;
    for (const ShareLayerStats &s : stats) {
        const double area = s.frameWidth.value_or(0) * s.frameHeight.value_or(0);
        if (area > most) {
            most = area;
            top = &s;
        }
    }
    if (top) {
        m_fps.add(top->framesPerSecond);
        // Clamped while still a double, because converting an out-of-range double to int is
        // undefined. The area of two clamped sides can reach 1e12, hence qint64.
        const int w = int(std::clamp(top->frameWidth.value_or(0), 0.0, 1.0e6));
        const int h = int(std::clamp(top->frameHeight.value_or(0), 0.0, 1.0e6));
        const qint64 area = qint64(w) * h;
        const qint64 largest = qint64(m_width) * m_height;
        // Equal size is enough here, so a change of encoder at the same resolution is noticed,
        // while a smaller picture later does not replace the name.
        if (top->encoderImplementation && !top->encoderImplementation->isEmpty() && area >= largest)
            m_encoder = top->encoderImplementation;
        if (area > largest) {
            m_width = w;
            m_height = h;
        }
        if (top->qualityLimitationReason && !top->qualityLimitationReason->isEmpty())
            countIn(m_limited, *top->qualityLimitationReason);
        const ScreenShareEncoderSample *sample = nullptr;
        for (const ScreenShareEncoderSample &e : encoder)
            if (e.rid == top->rid) {
                sample = &e;
                break;
            }
        // A lone encoder sample is used even if its rid differs from the layer's.
        if (!sample && encoder.size() == 1)
            sample = &encoder.first();
        if (sample) {
            m_target.add(sample->targetBitrate / 1000);
            // Filed under the sample's own rid, so a change of top layer does not mix counters.
            // With one shared counter, going from a layer at 300 frames to one at 900 would add
            // 600 frames that were never encoded.
            m_keyframes.next(sample->rid, sample->keyFramesEncoded);
            m_keyframeRequests.next(sample->rid, sample->keyframeRequests);
            m_framesEncoded.next(sample->rid, sample->framesEncoded);
            m_qpSum.next(sample->rid, sample->qpSum);
            m_encodeTime.next(sample->rid, sample->totalEncodeTime);
        }
    }
    m_bwe.add(bweKbps ? std::optional<double>(double(*bweKbps)) : std::nullopt);
    m_rtt.add(network.rttMs ? std::optional<double>(double(*network.rttMs)) : std::nullopt);
    m_packetsSent.next(network.packetsSent);
    m_packetsLost.next(network.packetsLost);
    m_nacks.next(network.nackCount);
}

void ShareMetricsCollector::addGaps(const media::DesktopCaptureGaps &gaps)
{
    // Gaps come in through their own call, so the idle exit in add() does not hold them back.
    m_captureGaps.add(gaps.videoCount, gaps.videoTotalMs, gaps.videoMaxMs);
    m_audioGaps.add(gaps.audioCount, gaps.audioTotalMs, gaps.audioMaxMs);
    m_wifiStalls.add(gaps.wifiStalls, gaps.wifiStallMs);
}

Json ShareMetricsCollector::toJson(std::chrono::milliseconds shared) const
{
    Json out = Json::object();
    const auto put = [&out](const char *key, const std::optional<Json> &value) {
        if (value)
            out[key] = *value;
    };
    out["seconds"] = qint64(std::chrono::duration_cast<std::chrono::seconds>(shared).count());
    out["samples"] = m_samples;
    // Each idle sample stands for a whole interval: 3 of them give 15 seconds.
    if (m_idle > 0)
        out["idle_seconds"] = wholeNumber(m_idle * kIntervalSeconds * 1000 / 1000);
    if (published)
        out["published"] = Json{
            {"width", published->width}, {"height", published->height}, {"kbps", published->kbps}, {"fps", published->fps}};
    out["audio"] = audio;
    put("audio_out", audioOut);
    put("mic_out", micOut);
    if (m_encoder)
        out["encoder"] = m_encoder->toStdString();
    if (m_width > 0)
        out["width"] = m_width;
    if (m_height > 0)
        out["height"] = m_height;
    if (m_layers > 0)
        out["layers"] = m_layers;
    put("fps", m_fps.toJson());
    put("source_fps", m_sourceFps.toJson());
    put("capture_gaps", m_captureGaps.toJson());
    put("audio_gaps", m_audioGaps.toJson());
    put("wifi_stalls", m_wifiStalls.toJson(false));
    put("kbps", m_kbps.toJson());
    put("target_kbps", m_target.toJson());
    const double frames = m_framesEncoded.total();
    // Guards both divisions. 2 s of encoding over 400 frames give 2 * 1000 / 400 = 5 ms per frame.
    if (frames > 0) {
        out["qp"] = roundedTo(m_qpSum.total() / frames, 10);
        out["encode_ms"] = roundedTo(m_encodeTime.total() * 1000 / frames, 10);
    }
    if (m_keyframes.total() > 0)
        out["keyframes"] = wholeNumber(m_keyframes.total());
    if (m_keyframeRequests.total() > 0)
        out["keyframe_requests"] = wholeNumber(m_keyframeRequests.total());
    if (!m_limited.isEmpty())
        out["limited"] = countsJson(m_limited);
    put("bwe_kbps", m_bwe.toJson());
    put("rtt_ms", m_rtt.toJson());
    // Scaling by 1000 and dividing by 10 after rounding leaves one decimal of a percent: 5 lost of
    // 1000 sent give 0.5.
    if (m_packetsSent.total() > 0)
        out["loss_pct"] = std::round(m_packetsLost.total() * 1000 / m_packetsSent.total()) / 10;
    if (m_nacks.total() > 0)
        out["nacks"] = wholeNumber(m_nacks.total());
    if (!m_routes.isEmpty())
        out["route"] = countsJson(m_routes);
    // toJson() returns none only for an empty series, so the count checks are what permit the
    // dereferences. The core count is written only along with a measured load.
    if (m_cpuApp.count() > 0) {
        Json cpu{{"app", *m_cpuApp.toJson(1)}};
        if (m_cpuMachine.count() > 0)
            cpu["machine"] = *m_cpuMachine.toJson(1);
        if (cores > 0)
            cpu["cores"] = cores;
        out["cpu"] = std::move(cpu);
    }
    // The lists are shared with their owners and read at this moment, so steps added since the
    // pointers were set are included. A null or empty list writes no key.
    const auto steps = [&out](const char *key, const std::shared_ptr<const QStringList> &list) {
        if (!list || list->isEmpty())
            return;
        Json a = Json::array();
        for (const QString &s : *list)
            a.push_back(s.toStdString());
        out[key] = std::move(a);
    };
    steps("stepped_down", overloadSteps);
    steps("bandwidth_steps", bandwidthSteps);
    steps("audio_bitrate_steps", audioSteps);
    return out;
}

} // namespace screen_share
