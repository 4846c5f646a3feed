#pragma once
// The in-memory caches that several features share, one set per session context (so nothing
// cached for one account is seen by the next). Nothing here is persisted.
#include <QColor>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/base/reactive.h"
#include "core/cache/lru_cache.h"
#include "core/models/community_member_overlay.h"
#include "core/models/poll.h"
#include "core/models/user.h"
#include "core/utils/format/role_look.h"

class CacheManager
{
public:
    // The caches with a time to live measure it on `clock` (not owned; it outlives them).
    explicit CacheManager(const Clock &clock) : m_clock(clock)
    {
        users.onPut = [this](const QString &id, const User *before, const User &after) {
            if (!before || before->toJson() != after.toJson())
                userChanged.add(id);
        };
    }
    CacheManager(const CacheManager &) = delete;
    CacheManager &operator=(const CacheManager &) = delete;

    // Key of the member-overlay cache: community base URL, U+001F, user id.
    static QString overlayKey(const QString &communityBaseUrl, const QString &userId)
    {
        return communityBaseUrl + QChar(0x1F) + userId;
    }
    // Key of the link-preview cache.
    static QString linkPreviewKey(const QString &apiBaseUrl, const QString &link)
    {
        return QStringLiteral("unfurl:") + apiBaseUrl + QLatin1Char('|') + link;
    }

private:
    const Clock &m_clock; // first: the caches below take it

public:
    LruCache<QString, User> users{200, std::chrono::minutes(10), &m_clock};
    // The id of each user whose cached profile came or changed (heard after the put, queued).
    reactive::Broadcast<QString> userChanged;
    LruCache<QString, CommunityMemberOverlay> memberOverlays{10000};
    // Grows by one whenever a member list stored or changed overlays; views of merged profiles rebuild.
    reactive::ValueNotifier<int> memberOverlaysChanged{0};
    LruCache<QString, QColor> roleColors{200};
    LruCache<QString, display::RoleIcon> roleIcons{200};
    LruCache<QString, QColor> nameColors{200};
    LruCache<QString, Poll> polls{100};
    // A preview object, or none when the link has no preview.
    LruCache<QString, std::optional<Json>> linkPreviews{200, std::chrono::hours(1), &m_clock};
    LruCache<QString, bool> failedImages{500, std::chrono::minutes(30), &m_clock};
    LruCache<QString, bool> failedAvatars{500, std::chrono::minutes(30), &m_clock};
};
