/*
 * Checks cosmetic values from profiles and server frames and keeps the latest per user in one
 * State object behind m_state. remember() spreads a record over the setters for each kind, while
 * bot clans and banner frames come in through their own methods. Most maps hold optionals, so
 * "wears nothing" can be stored, although the getters return none for that and for an unknown user
 * alike. A changed banner also raises a counter through a notice that is queued and merged.
 */
#include "core/services/cosmetics/worn_cosmetics.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "core/base/json.h"
#include "core/models/record_rules.h"
#include "core/services/cosmetics/cosmetics_catalog.h"

namespace {

// A missing user and a stored none give the same answer; bannerKnown exists to tell them apart for
// banners.
template <typename V> std::optional<V> lookup(const QHash<QString, std::optional<V>> &map, const QString &userId)
{
    auto it = map.constFind(userId);
    return it == map.constEnd() ? std::nullopt : *it;
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

} // namespace

// Accepts exactly "#" and six hex digits: "#8445EE" becomes the opaque 0xFF8445EE. Short forms and
// forms with alpha give none.
std::optional<QColor> parseAccentColor(const std::optional<QString> &text)
{
    if (!text || text->size() != 7 || text->at(0) != u'#')
        return std::nullopt;
    // Checked by hand because toUInt is more lenient: in base 16 it would also take "0x12AB",
    // which is six characters long.
    for (qsizetype i = 1; i < 7; ++i)
        if (!isHexDigit(text->at(i)))
            return std::nullopt;
    return QColor::fromRgb(QRgb(0xFF000000u | text->mid(1).toUInt(nullptr, 16)));
}

bool ClanTag::isValidTag(const QString &text)
{
    if (text.size() != 3)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')))
            return false;
    }
    return true;
}

// The tag alone decides whether there is a clan; a missing server id or name just becomes empty
// text.
std::optional<ClanTag> ClanTag::fromProfile(const Json &profile)
{
    const Json *tagValue = rules::value(profile, "clan_tag");
    const auto tag = tagValue ? json::text(*tagValue) : std::nullopt;
    if (!tag || !isValidTag(*tag))
        return std::nullopt;
    auto textOf = [&](std::string_view key) {
        const Json *v = rules::value(profile, key);
        return v ? json::text(*v).value_or(QString()) : QString();
    };
    return ClanTag{*tag, textOf("clan_server_id"), textOf("clan_server_name")};
}

// A key that is absent from the profile leaves the remembered value alone, while a present one
// replaces it, even with none. A partial profile therefore erases nothing.
void WornCosmetics::remember(const WornRecord &record)
{
    const QString &userId = record.userId;
    if (record.keys) {
        const Json &profile = *record.keys;
        auto present = [&](std::string_view key) { return rules::has(profile, key); };
        auto rawOf = [&](std::string_view key) { return rules::raw(profile, key); };
        if (present("accent_color"))
            rememberHatTint(userId, record.accentColor, record.accentSecondary);
        if (present("worn_weapon_id"))
            rememberWeapon(userId, rawOf("worn_weapon_id"));
        if (present("worn_banner_id"))
            rememberBanner(userId, rawOf("worn_banner_id"));
        if (present("worn_vehicle_id"))
            rememberVehicle(userId, rawOf("worn_vehicle_id"));
    }
    // Outside the block above because a record without a profile map can still tell whose avatar a
    // URL is.
    rememberAvatarUrl(userId, record.avatarUrl);
    if (!record.keys)
        return;
    if (rules::has(*record.keys, "avatar_animated_until"))
        rememberAvatarAnimation(userId, rules::raw(*record.keys, "avatar_animated_until"));
    if (record.withClan)
        rememberClan(userId, *record.keys);
}

void WornCosmetics::rememberHatTint(const QString &userId, const std::optional<QString> &accentColor,
                                    const std::optional<QString> &accentSecondary)
{
    if (userId.isEmpty())
        return;
    const auto primary = parseAccentColor(accentColor);
    // An unusable primary colour forgets the tint, so hatTintOf returns to the default. An
    // unusable secondary takes the primary: "#FF0000" alone gives red twice.
    if (!primary) {
        m_state->tints.remove(userId);
        return;
    }
    m_state->tints.insert(userId, HatTint{*primary, parseAccentColor(accentSecondary).value_or(*primary)});
}

void WornCosmetics::rememberWeapon(const QString &userId, const Json &value)
{
    // An id outside the catalogue is stored as none and replaces the earlier weapon.
    if (!userId.isEmpty())
        m_state->weapons.insert(userId, cosmetics::resolveWeapon(value));
}

void WornCosmetics::rememberVehicle(const QString &userId, const Json &value)
{
    if (!userId.isEmpty())
        m_state->vehicles.insert(userId, cosmetics::resolveVehicle(value));
}

void WornCosmetics::rememberBanner(const QString &userId, const Json &value)
{
    if (userId.isEmpty())
        return;
    const auto banner = cosmetics::resolveBanner(value);
    auto it = m_state->banners.constFind(userId);
    // An equal value raises no notice. A user's first banner does, even when it is none, because
    // bannerKnown changes.
    if (it != m_state->banners.constEnd() && *it == banner)
        return;
    m_state->banners.insert(userId, banner);
    scheduleBannerNotice();
}

// Merges a burst into one notice: with an application running, twenty banners changed by one frame
// raise the counter by 1.
void WornCosmetics::scheduleBannerNotice()
{
    if (m_state->bannerNoticeScheduled)
        return;
    m_state->bannerNoticeScheduled = true;
    // The queued call holds the state weakly, so it neither keeps it alive nor touches it after it
    // is gone.
    std::weak_ptr<State> weak = m_state;
    auto deliver = [weak] {
        if (auto state = weak.lock()) {
            // Cleared before the counter is set, so a banner change made in reaction to it can
            // schedule the next notice.
            state->bannerNoticeScheduled = false;
            state->bannerChanges.set(state->bannerChanges.value() + 1);
        }
    };
    // Without an application there is no event loop to queue on, so the notice is delivered at
    // once.
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, deliver, Qt::QueuedConnection);
    else
        deliver();
}

void WornCosmetics::rememberAvatarUrl(const QString &userId, const std::optional<QString> &url)
{
    if (userId.isEmpty() || !url || url->isEmpty())
        return;
    // The order list holds each URL once. A known URL gets its new owner but keeps its place, so
    // the URL first seen longest ago is dropped at the limit, not the least used.
    if (!m_state->ownerByUrl.contains(*url)) {
        if (m_state->ownerUrlOrder.size() >= size_t(kMaxAvatarOwners)) {
            m_state->ownerByUrl.remove(m_state->ownerUrlOrder.front());
            m_state->ownerUrlOrder.pop_front();
        }
        m_state->ownerUrlOrder.push_back(*url);
    }
    m_state->ownerByUrl.insert(*url, userId);
}

void WornCosmetics::rememberAvatarAnimation(const QString &userId, const Json &value)
{
    const auto text = json::text(value);
    // Text that is not a time is stored as none and so ends a remembered animation.
    rememberAvatarAnimation(userId, text ? rules::parseTime(*text) : std::nullopt);
}

void WornCosmetics::rememberAvatarAnimation(const QString &userId, const std::optional<QDateTime> &until)
{
    if (!userId.isEmpty())
        m_state->animatedUntil.insert(userId, until);
}

void WornCosmetics::rememberClan(const QString &userId, const Json &profile)
{
    if (userId.isEmpty() || !rules::has(profile, "clan_tag"))
        return;
    m_state->clans.insert(userId, ClanTag::fromProfile(profile));
}

void WornCosmetics::applyBotClans(const QStringList &botIds, const Json &clans)
{
    // An answer whose "clans" is not an object says nothing about the bots: keep what is known
    // rather than wiping every listed bot's clan and banner.
    if (!clans.is_object())
        return;
    for (const QString &id : botIds) {
        if (id.isEmpty())
            continue;
        const Json *entry = json::member(clans, id.toStdString());
        // A listed bot without an object of its own loses its clan and banner. The banner goes
        // through rememberBanner so that the change is announced.
        if (entry && entry->is_object()) {
            m_state->clans.insert(id, ClanTag::fromProfile(*entry));
            rememberBanner(id, rules::raw(*entry, "worn_banner_id"));
        } else {
            m_state->clans.insert(id, std::nullopt);
            rememberBanner(id, Json());
        }
    }
}

void WornCosmetics::applyBannersChanged(const Json &frame)
{
    const Json *banners = frame.is_object() ? json::member(frame, "banners") : nullptr;
    if (!banners || !banners->is_object())
        return;
    // Users the frame does not name keep their banners.
    for (auto it = banners->begin(); it != banners->end(); ++it)
        rememberBanner(QString::fromStdString(it.key()), it.value());
}

void WornCosmetics::rememberKingsSwordVariant(const std::optional<QString> &variant)
{
    // A missing or blank variant keeps the last one known.
    const QString trimmed = variant.value_or(QString()).trimmed();
    if (!trimmed.isEmpty())
        m_state->kingsSwordVariant = trimmed;
}

void WornCosmetics::rememberForgeItems(const std::vector<std::pair<QString, std::optional<qint64>>> &items)
{
    // The list replaces the earlier set as a whole. Items without a price are left out, but a
    // price of 0 counts.
    m_state->forgeItems.clear();
    for (const auto &[id, price] : items)
        if (price)
            m_state->forgeItems.insert(id);
}

bool WornCosmetics::isForgeItem(const std::optional<QString> &id) const
{
    return id && m_state->forgeItems.contains(*id);
}

std::optional<HatTint> WornCosmetics::storedHatTint(const QString &userId) const
{
    auto it = m_state->tints.constFind(userId);
    return it == m_state->tints.constEnd() ? std::nullopt : std::optional<HatTint>(*it);
}

std::optional<QString> WornCosmetics::weaponOf(const QString &userId) const
{
    return lookup(m_state->weapons, userId);
}
std::optional<QString> WornCosmetics::bannerOf(const QString &userId) const
{
    return lookup(m_state->banners, userId);
}
bool WornCosmetics::bannerKnown(const QString &userId) const
{
    // True also for a user known to wear no banner.
    return m_state->banners.contains(userId);
}
std::optional<QString> WornCosmetics::vehicleOf(const QString &userId) const
{
    return lookup(m_state->vehicles, userId);
}
std::optional<ClanTag> WornCosmetics::clanOf(const QString &userId) const
{
    return lookup(m_state->clans, userId);
}
std::optional<QDateTime> WornCosmetics::avatarAnimatedUntil(const QString &userId) const
{
    return lookup(m_state->animatedUntil, userId);
}

std::optional<QString> WornCosmetics::avatarOwnerOf(const QString &url) const
{
    auto it = m_state->ownerByUrl.constFind(url);
    return it == m_state->ownerByUrl.constEnd() ? std::nullopt : std::optional<QString>(*it);
}
