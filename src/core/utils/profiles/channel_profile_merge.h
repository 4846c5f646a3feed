#pragma once
// A user's look on one community server: the global profile merged with the server's member
// overlay (server nickname and avatar, bot flag), as the profile maps that message lists, voice
// lists, profile cards and search results show.
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <list>
#include <optional>

#include "core/base/json.h"
#include "core/base/reactive.h"

class User;

namespace profiles {

// A member's look on one community server.
struct CommunityMemberOverlay
{
    std::optional<QString> nickname;
    std::optional<QString> avatarUrl; // may be a path relative to the server
    bool isBot = false;
    friend bool operator==(const CommunityMemberOverlay &, const CommunityMemberOverlay &) = default;
};

// Which community server is open, for overlay keys and attachment paths. Set by the API
// configuration; without it there is no current server and no default server URL.
struct CommunityAddresses
{
    std::function<std::optional<QString>()> currentBaseUrl; // the open server, if one was chosen
    std::function<QString()> defaultServerUrl;              // the central service's default server
};
void setCommunityAddresses(CommunityAddresses addresses);

// The base URL overlays of the open server are keyed by: the current server, else "" in offgrid
// mode and the default server URL otherwise.
QString overlayBaseUrl();
// An attachment path as a full URL: http(s) URLs unchanged, other paths (trimmed) joined to the
// open server's base URL (with a "/" between), or returned trimmed when there is no base.
QString resolveAttachmentUrl(const QString &path);

// The overlays of every server, keyed by overlayBaseUrl(), U+001F and the user id. Bounded; the
// least recently used entry goes first.
class OverlayCache
{
public:
    static constexpr int kCapacity = 4000;
    static OverlayCache &instance();

    std::optional<CommunityMemberOverlay> get(const QString &key);
    void put(const QString &key, const CommunityMemberOverlay &overlay);
    void remove(const QString &key);
    void clear();
    int size() const { return int(m_entries.size()); }

private:
    using Entry = std::pair<QString, CommunityMemberOverlay>;
    std::list<Entry> m_order; // least recently used first
    QHash<QString, std::list<Entry>::iterator> m_entries;
};

QString communityMemberOverlayKey(const QString &userId);
std::optional<CommunityMemberOverlay> overlayForCurrentCommunity(const QString &userId);

// The user's profile (User::toJson) with the server's nickname and avatar over the global ones.
Json buildChannelProfileMap(const User &user, const std::optional<CommunityMemberOverlay> &overlay);
// A bot author known only from its server overlay.
Json buildBotProfileMap(const CommunityMemberOverlay &overlay);
// The author map of a message: merged when the user is known, a bot map for a bot overlay, a
// provisional map ("_partial": true) from an overlay that has a nickname or avatar, else none.
std::optional<Json> buildAuthorProfileMap(const User *user, const std::optional<CommunityMemberOverlay> &overlay);
bool isProvisionalProfileMap(const std::optional<Json> &map);
// Whether a freshly built author map should replace the cached one: never over a deleted
// account's map, never a provisional map over a full one, otherwise when they differ.
bool shouldReplaceAuthorProfile(const std::optional<Json> &current, const std::optional<Json> &next);

// Grows by one whenever overlays were stored or changed; views of merged profiles rebuild.
reactive::ValueNotifier<int> &communityOverlaysChanged();
void notifyCommunityOverlaysChanged();

void resetForTesting();

} // namespace profiles
