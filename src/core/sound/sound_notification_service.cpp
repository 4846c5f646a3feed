#include "core/sound/sound_notification_service.h"

#include <algorithm>

#include "core/base/async.h"
#include "core/base/caught.h"

SoundNotificationService::SoundNotificationService(const Clock &clock, std::shared_ptr<SoundSink> sink)
    : m_clock(clock), m_sink(std::move(sink))
{}

SoundSink &SoundNotificationService::sink()
{
    if (!m_sink)
        m_sink = makeMediaPlayerSoundSink();
    return *m_sink;
}

double SoundNotificationService::effectiveVolume(SoundType type, double volume)
{
    return std::clamp(sounds::specOf(type).gain * volume, 0.0, 1.0);
}

bool SoundNotificationService::play(SoundType type)
{
    if (m_muted && sounds::specOf(type).silencedWhenBusy)
        return false;
    if (type == SoundType::newMessage) {
        // Taken before anything plays: a sound that fails still holds the next one back.
        const qint64 now = m_clock.nowMs();
        if (m_lastNewMessageMs && now - *m_lastNewMessageMs < kMinGap.count())
            return false;
        m_lastNewMessageMs = now;
    }
    if (m_volumeResolved || !m_loadVolume) {
        m_volumeResolved = true;
        start(type, m_volume);
    } else {
        async::detach(this, playWhenResolved(type), "playing a sound");
    }
    return true;
}

QCoro::Task<> SoundNotificationService::playWhenResolved(SoundType type)
{
    async::OwnerGuard guard(this);
    const double volume = co_await resolveVolume();
    if (guard)
        start(type, volume);
}

void SoundNotificationService::start(SoundType type, double volume)
{
    const double effective = effectiveVolume(type, volume);
    if (effective <= 0)
        return;
    const QString player = sounds::playerOf(type);
    if (!m_playersUsed.contains(player))
        m_playersUsed << player;
    sink().play(player, sounds::SoundSource{sounds::assetOf(type), {}, {}}, effective, false);
}

QCoro::Task<double> SoundNotificationService::resolveVolume()
{
    if (!m_volumeResolved) {
        // Read once: later changes come through setVolume.
        m_volumeResolved = true;
        if (m_loadVolume) {
            async::OwnerGuard guard(this);
            auto reading = caught(m_loadVolume);
            const Caught<double> saved = co_await std::move(reading);
            if (!guard) // the service closed while the settings were read
                co_return kDefaultVolume;
            if (saved.value)
                m_volume = std::clamp(*saved.value, 0.0, 1.0);
        }
    }
    co_return m_volume;
}

void SoundNotificationService::setVolume(double volume)
{
    m_volume = std::clamp(volume, 0.0, 1.0);
    m_volumeResolved = true;
}

void SoundNotificationService::preload()
{
    QStringList assets;
    for (const SoundType type : sounds::allSounds())
        if (sounds::specOf(type).group == sounds::Group::pet)
            assets << sounds::assetOf(type);
    if (!assets.isEmpty())
        sink().preload(assets);
}

void SoundNotificationService::warmUp()
{
    QStringList assets;
    for (const SoundType type : sounds::allSounds())
        if (sounds::specOf(type).group == sounds::Group::shared)
            assets << sounds::assetOf(type);
    sink().warmUp({QStringLiteral("shared")}, assets);
}

void SoundNotificationService::stop()
{
    if (!m_sink)
        return;
    for (const QString &player : std::as_const(m_playersUsed))
        m_sink->stop(player);
}

void SoundNotificationService::stop(SoundType type)
{
    const QString player = sounds::playerOf(type);
    if (m_sink && m_playersUsed.contains(player))
        m_sink->stop(player);
}

void SoundNotificationService::stopPet()
{
    if (m_sink && m_playersUsed.contains(QStringLiteral("pet")))
        m_sink->stop(QStringLiteral("pet"));
}

bool message_sound::take(std::optional<QString> &lastAuthor, std::optional<qint64> &lastAtMs, const QString &author,
                         bool hasAttachment, qint64 nowMs)
{
    const bool sounds = lastAuthor != author || !lastAtMs || nowMs - *lastAtMs >= kQuietWindow.count();
    if (sounds) {
        if (hasAttachment) {
            lastAuthor = author;
            lastAtMs = nowMs;
        } else {
            lastAuthor.reset();
            lastAtMs.reset();
        }
        return true;
    }
    if (hasAttachment)
        lastAtMs = nowMs;
    return false;
}
