/*
 * Runs the viewer's one-second tick: it reads the receiver, turns the reading into a status
 * through the tracker, and feeds that status to the metrics collector. Renderer reports arrive
 * between ticks through addRendererStats() and wait in the picker until sample() takes them.
 * Tracker, collector and audio collector belong to one track and are replaced together when the
 * track sid changes.
 */
#include "core/screen_share/viewer_sampler.h"

#include <algorithm>

#include "core/screen_share/share_announcement.h"
#include "core/screen_share/share_audio_metrics.h"
#include "core/screen_share/stat_values.h"

namespace screen_share {

void ScreenShareViewerSampler::addRendererStats(const Json &stats)
{
    const std::optional<QString> track = statText(stats, "trackId");
    // Until a reading has supplied a media track id, all reports are ignored.
    if (m_mediaTrackId.isEmpty() || track != m_mediaTrackId)
        return;
    m_picker.add(stats);
}

const std::optional<ScreenShareViewerStatus> &ScreenShareViewerSampler::sample()
{
    // The increment comes first in the condition, so the tick counts even when there is nothing to
    // read sound for.
    if (++m_ticks % kAudioEvery == 0 && m_metrics && m_source.readAudio)
        if (const auto reports = m_source.readAudio())
            addAudio(*reports);
    const std::optional<ShareReceiverReading> reading = m_source.read ? m_source.read() : std::nullopt;
    if (!reading) {
        m_tracker.reset();
        // Forgetting the sid makes the next reading count as a new track even if the sid is the
        // same. m_metrics stays, so its summary can still be sent then or by close().
        m_trackSid.reset();
        m_mediaTrackId.clear();
        m_status.reset();
        return m_status;
    }
    if (m_trackSid != reading->trackSid) {
        // Must come before the emplace below, which destroys the old track's summary.
        relayMetrics();
        m_tracker.emplace();
        m_metrics.emplace(kPlatform, m_source.pixelRatio);
        m_audio = {};
        m_trackSid = reading->trackSid;
    }
    m_mediaTrackId = reading->mediaTrackId;

    const std::optional<ScreenShareAnnouncement> announced = ScreenShareAnnouncement::parse(reading->attribute);
    const auto [isNew, stats] = m_picker.take();
    std::optional<ScreenShareRenderReading> render;
    if (stats)
        render = ScreenShareRenderReading::fromReportValues(*stats);
    std::optional<int> publishedWidth;
    std::optional<int> publishedHeight;
    if (announced) {
        publishedWidth = announced->top().width;
        publishedHeight = announced->top().height;
    } else if (reading->publishedSize) {
        publishedWidth = reading->publishedSize->width();
        publishedHeight = reading->publishedSize->height();
    }
    m_status = m_tracker->next(reading->bytesReceived, reading->flow, reading->fps, reading->height,
                               announced ? announced->layers : reading->declaredLayers, publishedHeight,
                               publishedWidth, render, reading->width);
    if (!m_status)
        return m_status;
    if (m_metrics)
        m_metrics->add(*m_status, reading->route, isNew);
    // Counts statuses, not ticks: a tracker's first reading gives none. The 15th status sends both
    // the text and the metrics.
    ++m_statusSamples;
    if (m_statusSamples % kReportEvery == 0 && m_source.send)
        m_source.send(kViewerTopic, m_status->report().toUtf8());
    if (m_statusSamples % kMetricsEvery == 0)
        relayMetrics();
    return m_status;
}

void ScreenShareViewerSampler::addAudio(const QList<media::StatsReport> &reports)
{
    if (!m_metrics)
        return;
    m_audio.add(reports);
    if (m_audio.samples() > 0)
        m_metrics->audioIn = m_audio.toJson();
}

void ScreenShareViewerSampler::relayMetrics()
{
    if (!m_metrics || m_metrics->samples() == 0 || !m_source.send)
        return;
    m_source.send(kViewerMetricsTopic, json::dump(m_metrics->toJson()));
}

void ScreenShareViewerSampler::close()
{
    relayMetrics();
}

} // namespace screen_share
