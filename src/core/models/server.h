#pragma once
// A community server as the central service lists it: identity and look, the base URL of its own
// API, its discovery listing, counts, and the user's membership data (rail position, last channel,
// join time).
#include <QColor>
#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/base/json_fwd.h"
#include "core/models/record_rules.h"

// Where a banner image is anchored when drawn: x and y from -1 (left, top) to 1 (right, bottom).
struct BannerAlignment
{
    double x = 0;
    double y = 0;
    friend bool operator==(const BannerAlignment &, const BannerAlignment &) = default;
};

// Vertical focus of a banner: a number (not NaN) clamped to 0..1; anything else gives 0.5.
double parseBannerPosition(const Json &value);
// "#" and six hexadecimal digits give an opaque colour; anything else gives none.
std::optional<QColor> parseServerNameColor(const std::optional<QString> &text);
// Horizontally centred, vertically at 2 * position - 1 (position clamped to 0..1).
BannerAlignment bannerAlignmentFor(double position);

class Server
{
public:
    struct Changes
    {
        rules::Clearable<QString> clanTag;
        rules::Clearable<QString> lastChannelId;
        rules::Clearable<QString> joinedAt;
        std::optional<qint64> position;
    };

    Server() = default;
    static Server fromJson(const Json &object);
    Json toJson() const;
    Server copyWith(const Changes &changes) const;
    // This server with the rail position, last channel and join time of `other` (the copy of the
    // same server in the user's server list).
    Server withMembershipOf(const Server &other) const;

    const QString &id() const { return m_id; }
    const QString &ownerId() const { return m_ownerId; }
    const QString &name() const { return m_name; }
    const QString &slug() const { return m_slug; }
    const std::optional<QString> &description() const { return m_description; }
    const std::optional<QString> &iconUrl() const { return m_iconUrl; }
    const std::optional<QString> &bannerUrl() const { return m_bannerUrl; }
    const QString &apiUrl() const { return m_apiUrl; }
    bool isPublic() const { return m_isPublic; }
    bool publicListingBanned() const { return m_publicListingBanned; }
    std::optional<bool> isPublicEffective() const { return m_isPublicEffective; }
    const QStringList &tags() const { return m_tags; }
    const std::optional<QString> &category() const { return m_category; }
    qint64 memberCount() const { return m_memberCount; }
    bool online() const { return m_online; }
    std::optional<qint64> onlineCount() const { return m_onlineCount; }
    std::optional<qint64> voiceCount() const { return m_voiceCount; }
    const std::optional<QString> &createdAt() const { return m_createdAt; }
    bool isOfficial() const { return m_isOfficial; }
    // The Brazle perk (a glowing card in discovery).
    bool brazled() const { return m_brazled; }
    // The most members the server takes; none (or 0 and below) for no cap.
    std::optional<qint64> joinMemberCap() const { return m_joinMemberCap; }
    const std::optional<QString> &tier() const { return m_tier; }
    const std::optional<QString> &clanTag() const { return m_clanTag; }
    bool searchIndexing() const { return m_searchIndexing; }
    const std::optional<QString> &nameColor() const { return m_nameColor; }
    double bannerPosition() const { return m_bannerPosition; }
    const std::optional<QString> &clanBannerId() const { return m_clanBannerId; }
    const std::optional<QString> &petCoat() const { return m_petCoat; }
    qint64 position() const { return m_position; }
    const std::optional<QString> &lastChannelId() const { return m_lastChannelId; }
    const std::optional<QString> &joinedAt() const { return m_joinedAt; }

    std::optional<QColor> nameColorValue() const { return parseServerNameColor(m_nameColor); }
    BannerAlignment bannerAlignment() const { return bannerAlignmentFor(m_bannerPosition); }

    QString toString() const;
    friend bool operator==(const Server &a, const Server &b) { return a.m_id == b.m_id; }

private:
    QString m_id;
    QString m_ownerId;
    QString m_name;
    QString m_slug;
    std::optional<QString> m_description;
    std::optional<QString> m_iconUrl;
    std::optional<QString> m_bannerUrl;
    QString m_apiUrl;
    bool m_isPublic = false;
    bool m_publicListingBanned = false;
    std::optional<bool> m_isPublicEffective;
    QStringList m_tags;
    std::optional<QString> m_category;
    qint64 m_memberCount = 0;
    bool m_online = false;
    std::optional<qint64> m_onlineCount;
    std::optional<qint64> m_voiceCount;
    std::optional<QString> m_createdAt;
    bool m_isOfficial = false;
    bool m_brazled = false;
    std::optional<qint64> m_joinMemberCap;
    std::optional<QString> m_tier;
    std::optional<QString> m_clanTag;
    bool m_searchIndexing = true;
    std::optional<QString> m_nameColor;
    double m_bannerPosition = 0.5;
    std::optional<QString> m_clanBannerId;
    std::optional<QString> m_petCoat;
    qint64 m_position = 0;
    std::optional<QString> m_lastChannelId;
    std::optional<QString> m_joinedAt;
};

inline size_t qHash(const Server &server, size_t seed = 0)
{
    return qHash(server.id(), seed);
}
