/*
 * Converts share layers to and from the announced text, picks the layer a view needs and remembers
 * the last ask accepted for each sharer. A new announcement or view size is stored first; askLayer
 * then parses the stored text, chooses a substream and passes it to LayerAsks, which sends it only
 * if it differs from the last one taken. The two may arrive in either order: without an
 * announcement nothing is asked, and without a view size the lowest layer is chosen.
 */
#include "core/screen_share/share_announcement.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace screen_share {

ScreenShareAnnouncement ScreenShareAnnouncement::fromProfile(const ScreenShareProfile &profile)
{
    ScreenShareAnnouncement a;
    a.layers.append({profile.top.dimensions.width(), profile.top.dimensions.height(), profile.top.bitrate});
    // The profile keeps its lower layers lowest first, so they are walked backwards to follow the
    // top in falling order.
    for (auto it = profile.lower.crbegin(); it != profile.lower.crend(); ++it)
        a.layers.append({it->dimensions.width(), it->dimensions.height(), it->bitrate});
    return a;
}

QString ScreenShareAnnouncement::encode() const
{
    // Rates are rounded to whole kbit/s, so 1400400 bit/s is written as 1400 and parsed back as
    // 1400000.
    QStringList parts;
    for (const ScreenShareLayerInfo &l : layers)
        parts << QStringLiteral("%1x%2@%3").arg(l.width).arg(l.height).arg(std::llround(double(l.bitrate) / 1000.0));
    return parts.join(QLatin1Char(','));
}

std::optional<ScreenShareAnnouncement> ScreenShareAnnouncement::parse(const std::optional<QString> &value)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    // ASCII digits only: \d would take other scripts' digits too.
    static const QRegularExpression piece(QStringLiteral("^([0-9]+)x([0-9]+)@([0-9]+)$"));
    ScreenShareAnnouncement a;
    for (const QString &raw : value->split(QLatin1Char(','))) {
        const QRegularExpressionMatch m = piece.match(raw.trimmed());
        if (!m.hasMatch())
            return std::nullopt;
        // A number past 64 bits reads as 0 and fails with the zeros.
        const qint64 w = m.captured(1).toLongLong();
        const qint64 h = m.captured(2).toLongLong();
        const qint64 kbps = m.captured(3).toLongLong();
        // The limits are checked on the 64-bit values, before the sides are narrowed to int.
        if (w < 1 || h < 1 || kbps < 1 || w > kMostSide || h > kMostSide || kbps > kMostKbps)
            return std::nullopt;
        a.layers.append({int(w), int(h), kbps * 1000});
    }
    return a;
}

int substreamForView(const ScreenShareAnnouncement &announcement, QSize view)
{
    const int n = int(announcement.layers.size());
    if (n <= 1 || view.width() <= 0 || view.height() <= 0)
        return 0;
    // Announced top first: the i-th from the end is substream i.
    for (int substream = 0; substream < n - 1; ++substream) {
        // With 1920x1080, 960x540 and 480x270 announced, a 640x360 view finds substream 0 too
        // small and takes substream 1.
        const ScreenShareLayerInfo &layer = announcement.layers[n - 1 - substream];
        if (layer.width >= view.width() && layer.height >= view.height())
            return substream;
    }
    return n - 1;
}

void LayerAsks::ask(const QString &identity, int layer, const std::function<bool(int)> &send)
{
    const auto it = m_taken.constFind(identity);
    if (it != m_taken.cend() && *it == layer)
        return;
    // Remembered only once taken, so a refused layer can be sent again.
    if (send(layer))
        m_taken.insert(identity, layer);
}

bool RemoteShares::announce(const QString &identity, const QString &payload)
{
    if (payload.isEmpty() || !ScreenShareAnnouncement::parse(payload)) {
        m_asks.forget(identity);
        // Withdrawing a share that was never announced changes nothing and returns false.
        return m_announced.remove(identity) > 0;
    }
    // The payload is not empty here, so the empty default for an unknown member cannot match it.
    if (m_announced.value(identity) == payload)
        return false;
    // Must be stored before askLayer, which reads the announcement from this map.
    m_announced.insert(identity, payload);
    askLayer(identity);
    return true;
}

void RemoteShares::ended(const QString &identity)
{
    // The view size stays, so a new share from the same member is asked for the right layer at
    // once; only left() drops it.
    m_announced.remove(identity);
    m_asks.forget(identity);
}

void RemoteShares::left(const QString &identity)
{
    ended(identity);
    m_viewSizes.remove(identity);
}

void RemoteShares::setViewSize(const QString &identity, QSize size)
{
    m_viewSizes.insert(identity, size);
    askLayer(identity);
}

void RemoteShares::askLayer(const QString &identity)
{
    const auto announced = ScreenShareAnnouncement::parse(m_announced.value(identity));
    // A single layer leaves nothing to choose.
    if (!announced || announced->layers.size() < 2)
        return;
    const int layer = substreamForView(*announced, m_viewSizes.value(identity));
    m_asks.ask(identity, layer, [&](int l) { return m_send(identity, l); });
}

std::optional<int> LayerAsks::taken(const QString &identity) const
{
    const auto it = m_taken.constFind(identity);
    return it == m_taken.cend() ? std::nullopt : std::optional<int>(*it);
}

} // namespace screen_share
