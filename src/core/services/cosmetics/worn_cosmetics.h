#pragma once
// What each user wears, remembered per session context as the session takes user records in, so
// that avatars drawn anywhere show it: hat colours, weapon, banner, vehicle, clan tag and the avatar's
// animation time. Keyed by user id; every write ignores an empty user id. UI thread only.
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/json_fwd.h"
#include "core/base/reactive.h"
#include "core/models/worn_record.h"

// A user's hat colours.
struct HatTint
{
    QColor primary;
    QColor secondary;
    friend bool operator==(const HatTint &, const HatTint &) = default;
};

// "#" and six hexadecimal digits give the opaque colour; anything else none.
std::optional<QColor> parseAccentColor(const std::optional<QString> &text);

struct ClanTag
{
    QString tag;        // three characters A-Z or 0-9
    QString serverId;   // empty when not given
    QString serverName; // empty when not given
    friend bool operator==(const ClanTag &, const ClanTag &) = default;

    static bool isValidTag(const QString &text);
    // "clan_tag" must be a valid tag as written (no case folding), else none; "clan_server_id" and
    // "clan_server_name" are taken when they are texts, else empty.
    static std::optional<ClanTag> fromProfile(const Json &profile);
};

class WornCosmetics
{
public:
    // What a parsed record carried (see WornRecord): a key that is present (even as JSON null)
    // replaces the user's entry, a missing key leaves it; the avatar URL is recorded as below.
    void remember(const WornRecord &record);

    // A parsed accent colour stores the tint (the second colour falls back to the first); an
    // absent or malformed accent colour removes the user's tint.
    void rememberHatTint(const QString &userId, const std::optional<QString> &accentColor,
                         const std::optional<QString> &accentSecondary);
    // Each stores the catalogue id the raw value names, or none (which clears the entry).
    void rememberWeapon(const QString &userId, const Json &value);
    void rememberVehicle(const QString &userId, const Json &value);
    // As above; a change (or a first entry) schedules one banner notice.
    void rememberBanner(const QString &userId, const Json &value);
    // Records `userId` as the owner of the avatar URL when both are non-empty. The newest
    // kMaxAvatarOwners addresses are kept; the oldest goes first.
    static constexpr int kMaxAvatarOwners = 4096;
    void rememberAvatarUrl(const QString &userId, const std::optional<QString> &url);
    // A text is parsed as an ISO-8601 date-time; anything else (or a text that does not parse)
    // stores none.
    void rememberAvatarAnimation(const QString &userId, const Json &value);
    void rememberAvatarAnimation(const QString &userId, const std::optional<QDateTime> &until);
    // Only when the profile has the key "clan_tag": stores ClanTag::fromProfile (none included).
    void rememberClan(const QString &userId, const Json &profile);
    // For every non-empty bot id: the clan tag ("clan_tag", none when missing) and banner
    // ("worn_banner_id") of its object in `clans`, or no tag and no banner when it has none.
    // Clans that are not an object are a broken answer and change nothing.
    void applyBotClans(const QStringList &botIds, const Json &clans);
    // The core socket's "banners_changed": every entry of its "banners" object (user id to banner
    // id or null) goes to rememberBanner; a frame without that object changes nothing.
    void applyBannersChanged(const Json &frame);

    // The art variant of the king's sword the signed-in user's rewards name; blank texts leave it.
    void rememberKingsSwordVariant(const std::optional<QString> &variant);
    QString kingsSwordVariant() const { return m_state->kingsSwordVariant; }
    // The reward items sold in the forge: every id whose price is not none.
    void rememberForgeItems(const std::vector<std::pair<QString, std::optional<qint64>>> &items);
    bool isForgeItem(const std::optional<QString> &id) const;

    std::optional<HatTint> storedHatTint(const QString &userId) const;
    std::optional<QString> weaponOf(const QString &userId) const;
    std::optional<QString> bannerOf(const QString &userId) const;
    // Whether any banner entry exists for the user, even one holding none.
    bool bannerKnown(const QString &userId) const;
    std::optional<QString> vehicleOf(const QString &userId) const;
    std::optional<ClanTag> clanOf(const QString &userId) const;
    std::optional<QDateTime> avatarAnimatedUntil(const QString &userId) const;
    // The user recorded as owner of the avatar URL, or none.
    std::optional<QString> avatarOwnerOf(const QString &url) const;

    // Raised once after each run of banner changes (queued on the event loop), so views that draw
    // other users' banners redraw once per batch of parsed records.
    reactive::ValueNotifier<quint64> &bannerChanges() { return m_state->bannerChanges; }

private:
    struct State
    {
        QHash<QString, HatTint> tints;
        QHash<QString, std::optional<QString>> weapons;
        QHash<QString, std::optional<QString>> banners;
        QHash<QString, std::optional<QString>> vehicles;
        QHash<QString, std::optional<ClanTag>> clans;
        QHash<QString, std::optional<QDateTime>> animatedUntil;
        QHash<QString, QString> ownerByUrl;
        std::deque<QString> ownerUrlOrder; // oldest first
        reactive::ValueNotifier<quint64> bannerChanges{0};
        bool bannerNoticeScheduled = false;
        QString kingsSwordVariant = QStringLiteral("regal");
        QSet<QString> forgeItems;
    };
    void scheduleBannerNotice();

    std::shared_ptr<State> m_state = std::make_shared<State>();
};
