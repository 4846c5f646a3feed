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

} // namespace screen_share
