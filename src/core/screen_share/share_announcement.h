#pragma once
// The layers a sharer announces to the room in its participant attribute
// "vebrin.screen_share": "1920x1080@5000,960x540@1400,480x270@600" (top first, kbit/s), the
// empty text while nothing is shared.
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

#include "core/screen_share/share_profile.h"

namespace screen_share {

inline const QString kShareAttribute = QStringLiteral("vebrin.screen_share");

struct ScreenShareLayerInfo
{
    int width = 0;
    int height = 0;
    qint64 bitrate = 0; // bit/s
    bool operator==(const ScreenShareLayerInfo &) const = default;
};

struct ScreenShareAnnouncement
{
    // A peer's layer larger than this on a side, px, or faster, kbit/s, is refused.
    static constexpr int kMostSide = 16384;
    static constexpr qint64 kMostKbps = 1000000;

    QList<ScreenShareLayerInfo> layers; // top first, then lower from the highest; never empty

    const ScreenShareLayerInfo &top() const { return layers.first(); }

    static ScreenShareAnnouncement fromProfile(const ScreenShareProfile &profile);
    QString encode() const;
    // Nothing for a missing, empty or malformed value (one bad piece spoils the whole).
    static std::optional<ScreenShareAnnouncement> parse(const std::optional<QString> &value);
    bool operator==(const ScreenShareAnnouncement &) const = default;
};

// The simulcast layer (0: the lowest) a view of `view` pixels needs of the announced layers: the
// smallest that covers it on both sides, the top when none does, the lowest while nothing shows it.
int substreamForView(const ScreenShareAnnouncement &announcement, QSize view);

// The layer asked of each sharer's share: a layer goes to the media server only when it differs
// from the one the server last took for that share; a refused ask is not kept, so the next look at
// the view asks again.
class LayerAsks
{
public:
    // Sends `layer` through `send` (true: taken) unless it was the last one taken for `identity`.
    void ask(const QString &identity, int layer, const std::function<bool(int layer)> &send);
    // The share went: its next ask goes out whatever it asks.
    void forget(const QString &identity) { m_taken.remove(identity); }
    std::optional<int> taken(const QString &identity) const;

private:
    QHash<QString, int> m_taken;
};

// What the other members of a room share, as this member sees it: each one's announced layers,
// how large its share is drawn here, and the layer asked of it. A share that ends (its feed goes,
// its sharer leaves or withdraws the announcement) forgets the layer asked, so the next share of
// the same member is asked its layer afresh, whatever it asks.
class RemoteShares
{
public:
    // Sends the asked layer of `identity`'s share to the media server; true when taken.
    using Send = std::function<bool(const QString &identity, int layer)>;
    explicit RemoteShares(Send send) : m_send(std::move(send)) {}

    // A member's announcement; an empty or malformed one ends its share. True when what is shown
    // changed.
    bool announce(const QString &identity, const QString &payload);
    // The member's share feed went.
    void ended(const QString &identity);
    // The member left the room.
    void left(const QString &identity);
    void setViewSize(const QString &identity, QSize size);

    const QHash<QString, QString> &attributes() const { return m_announced; }
    std::optional<int> asked(const QString &identity) const { return m_asks.taken(identity); }

private:
    void askLayer(const QString &identity);

    Send m_send;
    QHash<QString, QString> m_announced; // what each other member announces
    QHash<QString, QSize> m_viewSizes;   // how large each other member's share is drawn here
    LayerAsks m_asks;                    // the simulcast layer asked of each share
};

} // namespace screen_share
