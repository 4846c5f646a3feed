/*
 * Converts a community server between JSON and the Server value, and cleans up the banner position
 * and name colour it carries. Server::fromJson normalises the banner position while parsing,
 * whereas the name colour is kept as received text and parseServerNameColor checks it separately.
 * The two copying methods return a changed copy and leave the original as it was.
 */
#include "core/models/server.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "core/base/json.h"

namespace {
constexpr double kDefaultBannerPosition = 0.5;
} // namespace

// Brings any JSON value into 0..1 without failing: 1.7 becomes 1.0, -3 becomes 0.0, and a text or
// null becomes the middle, 0.5.
double parseBannerPosition(const Json &value)
{
    if (!value.is_number())
        return kDefaultBannerPosition;
    const double v = value.get<double>();
    // Must come before the clamp: comparisons with NaN are false, so std::clamp would hand it back
    // unchanged.
    if (std::isnan(v))
        return kDefaultBannerPosition;
    return std::clamp(v, 0.0, 1.0);
}

std::optional<QColor> parseServerNameColor(const std::optional<QString> &text)
{
    // Ends in \z rather than $, because $ would also accept a newline after the sixth digit. Short
    // forms such as "#fff" do not match.
    static const QRegularExpression pattern(QStringLiteral("^#[0-9a-fA-F]{6}\\z"));
    if (!text || !pattern.match(*text).hasMatch())
        return std::nullopt;
    // The pattern has already guaranteed six hexadecimal digits, so the conversion cannot fail or
    // overflow and needs no success flag. "#1a2B3c" gives 0x1A2B3C, and the next line sets the top
    // byte to full alpha, 0xFF1A2B3C.
    const uint rgb = text->mid(1).toUInt(nullptr, 16);
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

// Maps a position in 0..1 linearly onto -1..1 for the second coordinate, while the first stays 0:
// 0 gives -1, 0.25 gives -0.5, 0.5 gives 0 and 1 gives 1. It guards against NaN and out-of-range
// input itself, since it takes a plain double that need not come from parseBannerPosition.
BannerAlignment bannerAlignmentFor(double position)
{
    const double p = std::isnan(position) ? kDefaultBannerPosition : std::clamp(position, 0.0, 1.0);
    return {0.0, 2 * p - 1};
}

Server Server::fromJson(const Json &object)
{
    Server s;
    s.m_id = rules::text(object, "id", {});
    s.m_ownerId = rules::text(object, "owner_id", {});
    s.m_name = rules::text(object, "name", {});
    s.m_slug = rules::text(object, "slug", {});
    s.m_description = rules::text(object, "description");
    s.m_iconUrl = rules::text(object, "icon_url");
    s.m_bannerUrl = rules::text(object, "banner_url");
    s.m_apiUrl = rules::text(object, "api_url", {});
    s.m_isPublic = rules::flag(object, "is_public");
    s.m_publicListingBanned = rules::flag(object, "public_listing_banned");
    // Kept as an optional, unlike the flags around it, so "not stated" stays distinct from false;
    // toJson writes it through nullable for the same reason.
    s.m_isPublicEffective = rules::strictFlag(object, "is_public_effective");
    s.m_tags = rules::textList(object, "tags");
    s.m_category = rules::text(object, "category");
    s.m_memberCount = rules::integer(object, "member_count", 0);
    s.m_online = rules::flag(object, "online");
    // No fallback is given for the two live counts, so an unknown count does not turn into 0, as a
    // missing member count does.
    s.m_onlineCount = rules::numberAsInteger(object, "online_count");
    s.m_voiceCount = rules::numberAsInteger(object, "voice_count");
    s.m_createdAt = rules::text(object, "created_at");
    s.m_isOfficial = rules::flag(object, "is_official");
    s.m_brazled = rules::flag(object, "brazled");
    s.m_joinMemberCap = rules::numberAsInteger(object, "join_member_cap");
    s.m_tier = rules::text(object, "tier");
    s.m_clanTag = rules::text(object, "clan_tag");
    s.m_searchIndexing = rules::notFalseFlag(object, "search_indexing");
    s.m_nameColor = rules::text(object, "name_color");
    s.m_bannerPosition = parseBannerPosition(rules::raw(object, "banner_position"));
    s.m_clanBannerId = rules::text(object, "clan_banner_id");
    s.m_petCoat = rules::text(object, "pet_coat");
    s.m_position = rules::integer(object, "position", 0);
    s.m_lastChannelId = rules::text(object, "last_channel_id");
    s.m_joinedAt = rules::text(object, "joined_at");
    return s;
}

// Uses the same keys as fromJson, so a field added to one needs adding to the other or it is lost
// on a round trip. Optional fields pass through nullable, which keeps their keys in the object
// even when they hold no value.
Json Server::toJson() const
{
    using rules::nullable;
    Json j = Json::object();
    j["id"] = m_id;
    j["owner_id"] = m_ownerId;
    j["name"] = m_name;
    j["slug"] = m_slug;
    j["description"] = nullable(m_description);
    j["icon_url"] = nullable(m_iconUrl);
    j["banner_url"] = nullable(m_bannerUrl);
    j["api_url"] = m_apiUrl;
    j["is_public"] = m_isPublic;
    j["public_listing_banned"] = m_publicListingBanned;
    j["is_public_effective"] = nullable(m_isPublicEffective);
    j["tags"] = rules::array(m_tags);
    j["category"] = nullable(m_category);
    j["member_count"] = m_memberCount;
    j["online"] = m_online;
    j["online_count"] = nullable(m_onlineCount);
    j["voice_count"] = nullable(m_voiceCount);
    j["created_at"] = nullable(m_createdAt);
    j["is_official"] = m_isOfficial;
    j["brazled"] = m_brazled;
    j["join_member_cap"] = nullable(m_joinMemberCap);
    j["tier"] = nullable(m_tier);
    j["clan_tag"] = nullable(m_clanTag);
    j["search_indexing"] = m_searchIndexing;
    j["name_color"] = nullable(m_nameColor);
    j["banner_position"] = double(m_bannerPosition);
    j["clan_banner_id"] = nullable(m_clanBannerId);
    j["pet_coat"] = nullable(m_petCoat);
    j["position"] = m_position;
    j["last_channel_id"] = nullable(m_lastChannelId);
    j["joined_at"] = nullable(m_joinedAt);
    return j;
}

// Starts from a full copy, then works out four fields from the requested change and the current
// value. Other fields cannot be changed this way; a new one needs a line here as well as a member
// in Changes.
Server Server::copyWith(const Changes &changes) const
{
    Server s = *this;
    s.m_clanTag = changes.clanTag.applyTo(m_clanTag);
    s.m_lastChannelId = changes.lastChannelId.applyTo(m_lastChannelId);
    s.m_joinedAt = changes.joinedAt.applyTo(m_joinedAt);
    s.m_position = rules::keepOr(changes.position, m_position);
    return s;
}

// Combines two records: position, last channel and join time come from the other server, the rest
// from this one. The ids are not compared, so the caller must pass two records of the same server.
// Values are taken over even when the other has none, which clears them here. The clan tag stays
// this record's own, although copyWith can change it.
Server Server::withMembershipOf(const Server &other) const
{
    Server s = *this;
    s.m_position = other.m_position;
    s.m_lastChannelId = other.m_lastChannelId;
    s.m_joinedAt = other.m_joinedAt;
    return s;
}

QString Server::toString() const
{
    return QStringLiteral("Server(id: ") + m_id + QStringLiteral(", name: ") + m_name + QLatin1Char(')');
}
