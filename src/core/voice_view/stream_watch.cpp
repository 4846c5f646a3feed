/*
 * Keeps which shares the user watches, which one is focused or popped out, and how loud each one
 * plays. Changes are announced through changed(), and changes of a share's mute or volume also go
 * to the store as one JSON record, which load reads back. windowed picks the share for the
 * floating window, and shareGain combines watching, mute, share volume and master into the
 * playback gain.
 */
#include "core/voice_view/stream_watch.h"

#include <algorithm>

#include "core/base/json.h"

namespace voice_view {

namespace {
double clampedVolume(double volume)
{
    return std::clamp(volume, 0.0, StreamWatch::kMostVolume);
}
} // namespace

void StreamWatch::load()
{
    if (m_loaded)
        return;
    // Set before reading, so a missing or unreadable record is not tried again by later calls.
    m_loaded = true;
    if (!m_store.read)
        return;
    const std::optional<QString> text = m_store.read();
    if (!text)
        return;
    const std::optional<Json> parsed = json::parse(text->toUtf8());
    if (!parsed || !parsed->is_object())
        return;
    if (const Json *v = json::member(*parsed, "v"); v && v->is_object()) {
        for (auto it = v->begin(); it != v->end(); ++it) {
            // A bad entry is skipped alone and the rest of the record still loads; volumes out of
            // range are clamped rather than dropped.
            if (!it.value().is_number())
                continue;
            const QString id = QString::fromStdString(it.key());
            if (!m_volumes.contains(id))
                m_volumeOrder.append(id);
            m_volumes.insert(id, clampedVolume(it.value().get<double>()));
        }
    }
    if (const Json *m = json::member(*parsed, "m"); m && m->is_array()) {
        for (const Json &id : *m) {
            if (const auto text = json::text(id); text && !m_muted.contains(*text))
                m_muted.append(*text);
        }
    }
    Q_EMIT changed();
}

void StreamWatch::watch(const QString &identity)
{
    if (m_watched.contains(identity))
        return;
    m_watched.append(identity);
    Q_EMIT changed();
}

void StreamWatch::stopWatching(const QString &identity)
{
    if (m_focused == identity)
        m_focused.reset();
    if (m_poppedOut == identity)
        m_poppedOut.reset();
    if (!m_watched.removeOne(identity))
        return;
    Q_EMIT changed();
}

void StreamWatch::keepOnly(const QStringList &identities)
{
    const qsizetype before = m_watched.size();
    // The watched shares that remain keep their order, on which windowed relies when it falls back
    // to the first one.
    m_watched.removeIf([&identities](const QString &id) { return !identities.contains(id); });
    bool cleared = false;
    if (m_focused && !identities.contains(*m_focused)) {
        m_focused.reset();
        cleared = true;
    }
    // This needs no flag of its own: popOut also puts the share among the watched ones, so its
    // loss already shows in the changed count. A focus can be set without watching, hence cleared
    // above.
    if (m_poppedOut && !identities.contains(*m_poppedOut))
        m_poppedOut.reset();
    if (before != m_watched.size() || cleared)
        Q_EMIT changed();
}

void StreamWatch::setFocused(const std::optional<QString> &identity)
{
    if (identity == m_focused)
        return;
    m_focused = identity;
    Q_EMIT changed();
}

std::optional<QString> StreamWatch::windowed() const
{
    // An explicit pop-out beats the focus, and the focus beats the share watched longest.
    if (m_poppedOut)
        return m_poppedOut;
    if (m_focused)
        return m_focused;
    if (!m_watched.isEmpty())
        return m_watched.first();
    return std::nullopt;
}

void StreamWatch::popOut(const QString &identity)
{
    if (!m_watched.contains(identity))
        m_watched.append(identity);
    // The focus moves along, so after popIn windowed still returns the same share.
    m_focused = identity;
    m_poppedOut = identity;
    Q_EMIT changed();
}

void StreamWatch::popIn()
{
    if (!m_poppedOut)
        return;
    m_poppedOut.reset();
    Q_EMIT changed();
}

void StreamWatch::setMuted(const QString &identity, bool muted)
{
    if (muted == isMuted(identity))
        return;
    if (muted)
        m_muted.append(identity);
    else
        m_muted.removeOne(identity);
    Q_EMIT changed();
    persist();
}

void StreamWatch::setVolume(const QString &identity, double volume)
{
    // Clamped before the comparison, so repeated values beyond the limit count as no change and
    // neither signal nor write.
    const double v = clampedVolume(volume);
    if (v == volumeOf(identity))
        return;
    // Full volume is stored as no entry, which keeps the record down to the shares the user
    // adjusted.
    if (v == 1.0) {
        m_volumes.remove(identity);
        m_volumeOrder.removeOne(identity);
    } else {
        // Has to be tested before the insert below, after which the identity would always be found
        // and never reach m_volumeOrder.
        if (!m_volumes.contains(identity))
            m_volumeOrder.append(identity);
        m_volumes.insert(identity, v);
    }
    // Turning a share up from silence also unmutes it; a volume of 0 leaves the mute list alone.
    if (v > 0.0)
        m_muted.removeOne(identity);
    Q_EMIT changed();
    persist();
}

void StreamWatch::setMaster(double volume)
{
    const double v = clampedVolume(volume);
    if (v == m_master)
        return;
    m_master = v;
    Q_EMIT changed();
}

// Takes over the master volume without changed(), unlike setMaster, so listeners are not told.
void StreamWatch::syncMaster(double volume)
{
    m_master = clampedVolume(volume);
}

double StreamWatch::shareGain(const QString &identity) const
{
    if (!isWatching(identity) || isMuted(identity))
        return 0.0;
    // A share at 0.5 under a master of 0.8 plays at 0.4.
    return volumeOf(identity) * m_master;
}

QString StreamWatch::record() const
{
    // Starting from an empty object and array makes a record without entries hold {} and [] rather
    // than null. The loop follows m_volumeOrder because a QHash has no dependable order.
    Json volumes = Json::object();
    for (const QString &id : m_volumeOrder)
        volumes[id.toStdString()] = m_volumes.value(id);
    Json muted = Json::array();
    for (const QString &id : m_muted)
        muted.push_back(id);
    return json::dumpText(Json{{"v", volumes}, {"m", muted}});
}

void StreamWatch::persist()
{
    if (m_store.write)
        m_store.write(record());
}

} // namespace voice_view
