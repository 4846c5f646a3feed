/*
 * Keeps the list of avatar rect providers and the current stage. add() hands out a registration
 * that owns the entry's id and removes the entry when it is reset, overwritten or destroyed. Id 0
 * means no entry, so ids count from 1.
 */
#include "core/voice_view/wave_origins.h"

#include <algorithm>

namespace voice_wave {

OriginRegistration::OriginRegistration(VoiceWaveOrigins &registry, quint64 id) : m_registry(&registry), m_id(id) {}

// The id is exchanged for 0, so the moved-from registration removes nothing when it goes.
OriginRegistration::OriginRegistration(OriginRegistration &&other) noexcept
    : m_registry(std::move(other.m_registry)), m_id(std::exchange(other.m_id, 0))
{}

OriginRegistration &OriginRegistration::operator=(OriginRegistration &&other) noexcept
{
    if (this != &other) {
        // The entry held so far is removed first; otherwise it would stay in the list with no
        // owner.
        reset();
        m_registry = std::move(other.m_registry);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

OriginRegistration::~OriginRegistration()
{
    reset();
}

void OriginRegistration::reset()
{
    // The QPointer is null once the registry is destroyed, so a registration may outlive it.
    if (m_id && m_registry)
        m_registry->remove(m_id);
    m_id = 0;
    m_registry.clear();
}

OriginRegistration VoiceWaveOrigins::add(const QString &identity, RectProvider provider)
{
    const quint64 id = m_nextId++;
    m_entries.push_back({id, identity, std::move(provider)});
    return OriginRegistration(*this, id);
}

void VoiceWaveOrigins::remove(quint64 id)
{
    std::erase_if(m_entries, [id](const Entry &e) { return e.id == id; });
}

bool VoiceWaveOrigins::probe(const QString &identity, VoiceWaveRect &out) const
{
    // Walks from newest to oldest and passes over origins that answer none or an empty rectangle;
    // `out` is untouched when none is visible.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->identity != identity || !it->provider)
            continue;
        const std::optional<QRectF> rect = it->provider();
        if (rect && rect->width() > 0 && rect->height() > 0) {
            out.set(*rect);
            return true;
        }
    }
    return false;
}

int VoiceWaveOrigins::originCount(const QString &identity) const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.identity == identity; }));
}

void VoiceWaveOrigins::attachStage(QObject *stage)
{
    m_stage = stage;
    Q_EMIT stageChanged();
}

void VoiceWaveOrigins::detachStage(QObject *stage)
{
    // A stage that was already replaced may detach late without clearing its successor.
    if (!stage || m_stage.data() != stage)
        return;
    m_stage.clear();
    Q_EMIT stageChanged();
}

} // namespace voice_wave
