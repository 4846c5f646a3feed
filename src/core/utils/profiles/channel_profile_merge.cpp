#include "core/utils/profiles/channel_profile_merge.h"

#include "core/models/user.h"
#include "core/services/app_mode.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/utils/misc/deep_equals.h"
#include "core/utils/misc/text_bits.h"

namespace profiles {
namespace {

constexpr char16_t kUnitSeparator = 0x1F;
// The name a bot author shows when its server gives none.
constexpr auto kBotFallbackName = "Bot";

CommunityAddresses &addresses()
{
    static CommunityAddresses a;
    return a;
}

std::optional<QString> nonEmpty(const std::optional<QString> &value)
{
    return value && !value->isEmpty() ? value : std::nullopt;
}

std::optional<QString> currentBaseUrl()
{
    const auto &a = addresses();
    return a.currentBaseUrl ? a.currentBaseUrl() : std::nullopt;
}

bool isTrue(const Json &map, const char *key)
{
    const Json *value = json::member(map, key);
    return value && value->is_boolean() && value->get<bool>();
}

} // namespace

void setCommunityAddresses(CommunityAddresses value)
{
    addresses() = std::move(value);
}

QString overlayBaseUrl()
{
    if (const auto current = currentBaseUrl())
        return *current;
    if (AppModeController::current() == AppMode::offgrid)
        return {};
    const auto &a = addresses();
    return a.defaultServerUrl ? a.defaultServerUrl() : QString();
}

QString resolveAttachmentUrl(const QString &path)
{
    const QString trimmed = textbits::trimmed(path);
    if (trimmed.startsWith(QLatin1String("http://")) || trimmed.startsWith(QLatin1String("https://")))
        return trimmed;
    const QString base = overlayBaseUrl();
    if (base.isEmpty())
        return trimmed;
    return trimmed.startsWith(QLatin1Char('/')) ? base + trimmed : base + QLatin1Char('/') + trimmed;
}

OverlayCache &OverlayCache::instance()
{
    static OverlayCache cache;
    return cache;
}

std::optional<CommunityMemberOverlay> OverlayCache::get(const QString &key)
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        return std::nullopt;
    m_order.splice(m_order.end(), m_order, *it);
    return (*it)->second;
}

void OverlayCache::put(const QString &key, const CommunityMemberOverlay &overlay)
{
    remove(key);
    m_order.emplace_back(key, overlay);
    m_entries.insert(key, std::prev(m_order.end()));
    while (m_entries.size() > kCapacity) {
        m_entries.remove(m_order.front().first);
        m_order.pop_front();
    }
}

void OverlayCache::remove(const QString &key)
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        return;
    m_order.erase(*it);
    m_entries.erase(it);
}

void OverlayCache::clear()
{
    m_entries.clear();
    m_order.clear();
}

QString communityMemberOverlayKey(const QString &userId)
{
    return overlayBaseUrl() + QChar(kUnitSeparator) + userId;
}

std::optional<CommunityMemberOverlay> overlayForCurrentCommunity(const QString &userId)
{
    return OverlayCache::instance().get(communityMemberOverlayKey(userId));
}

Json buildChannelProfileMap(const User &user, const std::optional<CommunityMemberOverlay> &overlay)
{
    QString displayName;
    if (overlay && nonEmpty(overlay->nickname))
        displayName = *overlay->nickname;
    else if (user.displayName())
        displayName = *user.displayName();
    else
        displayName = user.username();

    std::optional<QString> avatar = user.avatarUrl();
    if (overlay && nonEmpty(overlay->avatarUrl)) {
        avatar = resolveAttachmentUrl(*overlay->avatarUrl);
        WornCosmetics::instance().rememberAvatarUrl(user.id(), avatar);
    }

    Json map = user.toJson();
    if (!map.is_object())
        map = Json::object();
    map["display_name"] = displayName;
    map["avatar_url"] = avatar ? Json(*avatar) : Json(nullptr);
    return map;
}

Json buildBotProfileMap(const CommunityMemberOverlay &overlay)
{
    const auto nickname = nonEmpty(overlay.nickname);
    const auto avatar = nonEmpty(overlay.avatarUrl);
    return Json{{"display_name", nickname ? *nickname : QString::fromLatin1(kBotFallbackName)},
                {"avatar_url", avatar ? Json(resolveAttachmentUrl(*avatar)) : Json(nullptr)},
                {"is_bot", true}};
}

std::optional<Json> buildAuthorProfileMap(const User *user, const std::optional<CommunityMemberOverlay> &overlay)
{
    if (user)
        return buildChannelProfileMap(*user, overlay);
    if (!overlay)
        return std::nullopt;
    if (overlay->isBot)
        return buildBotProfileMap(*overlay);
    const auto nickname = nonEmpty(overlay->nickname);
    const auto avatar = nonEmpty(overlay->avatarUrl);
    if (!nickname && !avatar)
        return std::nullopt;
    Json map = Json::object();
    if (nickname)
        map["display_name"] = *nickname;
    if (avatar)
        map["avatar_url"] = resolveAttachmentUrl(*avatar);
    map["_partial"] = true;
    return map;
}

bool isProvisionalProfileMap(const std::optional<Json> &map)
{
    return map && isTrue(*map, "_partial");
}

bool shouldReplaceAuthorProfile(const std::optional<Json> &current, const std::optional<Json> &next)
{
    if (!next)
        return false;
    if (!current)
        return true;
    if (isTrue(*current, "_deleted"))
        return false;
    if (isProvisionalProfileMap(next) && !isProvisionalProfileMap(current))
        return false;
    return !deepEquals(*current, *next);
}

reactive::ValueNotifier<int> &communityOverlaysChanged()
{
    static reactive::ValueNotifier<int> counter{0};
    return counter;
}

void notifyCommunityOverlaysChanged()
{
    communityOverlaysChanged().set(communityOverlaysChanged().value() + 1);
}

void resetForTesting()
{
    addresses() = CommunityAddresses{};
    OverlayCache::instance().clear();
    communityOverlaysChanged().set(0);
}

} // namespace profiles
