#pragma once
// The signed-in user's reward state (catalogue, owned items, grant rules, worn items, streak,
// collection visibility, unseen count, introduction, quest progress) and community quests.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/models/record_rules.h"

// One entry of the reward catalogue.
class RewardItem
{
public:
    // Throws RecordParseError for a text key of another kind, a non-integer "sort_order" or a
    // non-number "price_sparks"; "metadata" of another kind is an empty object.
    static RewardItem fromJson(const Json &object);

    const QString &id() const { return m_id; }
    // "hat", "weapon", "vehicle" or another kind word.
    const QString &kind() const { return m_kind; }
    // The cosmetic's own id within its kind.
    const QString &ref() const { return m_ref; }
    const QString &name() const { return m_name; }
    const QString &rarity() const { return m_rarity; }
    qint64 sortOrder() const { return m_sortOrder; }
    const Json &metadata() const { return *m_metadata; }
    std::optional<qint64> priceSparks() const { return m_priceSparks; }
    // The art variant: metadata "variant" when it is a non-empty text.
    std::optional<QString> variant() const;
    bool isHat() const { return m_kind == u"hat"; }
    bool isWeapon() const { return m_kind == u"weapon"; }
    bool isVehicle() const { return m_kind == u"vehicle"; }

    // An item made on the spot (a community quest's banner the catalogue does not list).
    static RewardItem made(QString id, QString kind, QString ref, QString name, QString rarity);

private:
    QString m_id;
    QString m_kind;
    QString m_ref;
    QString m_name;
    QString m_rarity = QStringLiteral("common");
    qint64 m_sortOrder = 0;
    // Shared by copies: items are copied into quests, cards and states, and rarely carry extras.
    std::shared_ptr<const Json> m_metadata = emptyMetadata();
    std::optional<qint64> m_priceSparks;

    static const std::shared_ptr<const Json> &emptyMetadata();
};

// An owned item.
class RewardGrant
{
public:
    // Throws RecordParseError for a text key of another kind ("granted_at" included).
    static RewardGrant fromJson(const Json &object);

    const QString &itemId() const { return m_itemId; }
    const QString &kind() const { return m_kind; }
    const QString &ref() const { return m_ref; }
    const QString &name() const { return m_name; }
    const QString &rarity() const { return m_rarity; }
    // How it was obtained ("quorin_kingdom" for items won in Quorin Kingdom).
    const QString &source() const { return m_source; }
    const std::optional<QString> &note() const { return m_note; }
    // Not yet seen by the user.
    bool isNew() const { return m_isNew; }
    bool isWeapon() const { return m_kind == u"weapon"; }

private:
    QString m_itemId;
    QString m_kind;
    QString m_ref;
    QString m_name;
    QString m_rarity = QStringLiteral("common");
    QString m_source;
    std::optional<QString> m_note;
    bool m_isNew = false;
};

// A rule that grants an item (and Sparks) on an event.
class RewardRule
{
public:
    static RewardRule fromJson(const Json &object);

    const QString &trigger() const { return m_trigger; }
    const QString &itemId() const { return m_itemId; }
    bool isEnabled() const { return m_isEnabled; }
    qint64 sparks() const { return m_sparks; }
    const std::optional<QString> &category() const { return m_category; }
    const std::optional<QString> &game() const { return m_game; }

private:
    QString m_trigger;
    QString m_itemId;
    bool m_isEnabled = true;
    qint64 m_sparks = 0;
    std::optional<QString> m_category;
    std::optional<QString> m_game;
};

struct QuestProgress
{
    qint64 current = 0;
    qint64 target = 0;
    // Throws RecordParseError when "current" or "target" is not a number.
    static QuestProgress fromJson(const Json &object);
    // current / target within 0..1; 0 for a target below 1.
    double fraction() const;
};

// One quest of a community server.
class CommunityQuest
{
public:
    static CommunityQuest fromJson(const Json &object);

    const QString &trigger() const { return m_trigger; }
    bool done() const { return m_done; }
    // "itemId", else "item_id".
    const QString &itemId() const { return m_itemId; }
    const std::optional<QuestProgress> &progress() const { return m_progress; }

private:
    QString m_trigger;
    bool m_done = false;
    QString m_itemId;
    std::optional<QuestProgress> m_progress;
};

class Rewards
{
public:
    // Lists skip elements that are not objects; a kept element that breaks its rules fails the
    // whole record, as does a worn text of another kind or a non-integer count.
    static Rewards fromJson(const Json &object);

    const QList<RewardItem> &items() const { return m_items; }
    // Oldest first.
    const QList<RewardGrant> &owned() const { return m_owned; }
    const QList<RewardRule> &rules() const { return m_rules; }
    const std::optional<QString> &wornHatId() const { return m_wornHatId; }
    const std::optional<QString> &wornWeaponId() const { return m_wornWeaponId; }
    const std::optional<QString> &wornBannerId() const { return m_wornBannerId; }
    // The bare vehicle id ("vehicle:" removed).
    const std::optional<QString> &wornVehicleId() const { return m_wornVehicleId; }
    qint64 streakDays() const { return m_streakDays; }
    bool collectionPublic() const { return m_collectionPublic; }
    qint64 unseenCount() const { return m_unseenCount; }
    bool onboarded() const { return m_onboarded; }
    const QMap<QString, QuestProgress> &progress() const { return m_progress; }

    // Computed on each call.
    // Item id -> grant; a later grant of the same item wins.
    QHash<QString, RewardGrant> ownedByItemId() const;
    // Refs of catalogue items of the kind that an owned grant of that kind also names, in
    // catalogue order.
    QStringList ownedHatRefs() const { return ownedRefs(QStringLiteral("hat")); }
    QStringList ownedWeaponRefs() const { return ownedRefs(QStringLiteral("weapon")); }
    QStringList ownedVehicleRefs() const { return ownedRefs(QStringLiteral("vehicle")); }
    // New grants, newest first.
    QList<RewardGrant> unseen() const;
    bool inQuorinKingdom() const;
    // The variant of the first catalogue item whose ref is "kings_sword".
    std::optional<QString> kingsSwordVariantFromCatalog() const;

private:
    QStringList ownedRefs(const QString &kind) const;

    QList<RewardItem> m_items;
    QList<RewardGrant> m_owned;
    QList<RewardRule> m_rules;
    std::optional<QString> m_wornHatId;
    std::optional<QString> m_wornWeaponId;
    std::optional<QString> m_wornBannerId;
    std::optional<QString> m_wornVehicleId;
    qint64 m_streakDays = 0;
    bool m_collectionPublic = true;
    qint64 m_unseenCount = 0;
    bool m_onboarded = true;
    QMap<QString, QuestProgress> m_progress;
};

// The shop as the central service sees it for the signed-in user: the answer of GET "/shop" and
// of every purchase.
struct ShopState
{
    QList<RewardItem> items;
    QSet<QString> owned; // item ids
    qint64 balance = 0;  // the user's own Sparks
    bool blocked = false;
    std::optional<QDateTime> avatarAnimatedUntil;

    // "items" and "owned" of another kind than a list, an item that breaks its rules and a
    // "balance" that is not a number fail the whole shop (RecordParseError); elements of "items"
    // that are not objects and of "owned" that are not texts are skipped. "blocked" is true only
    // for JSON true; an "avatar_animated_until" that is no ISO-8601 text is none.
    static ShopState fromJson(const Json &object);

    static constexpr char kAnimatePerkId[] = "perk:animated_avatar";
    // The first item that is the animated-avatar perk.
    std::optional<RewardItem> animatePerk() const;
    // The items of the kind, in list order.
    QList<RewardItem> ofKind(const QString &kind) const;
};

// How a purchase failed.
enum class BuyError { notEnoughSparks, alreadyOwned, notForSale, blocked, failed };

// A purchase's outcome: the shop after it, or one error.
struct BuyResult
{
    std::optional<ShopState> state;
    std::optional<BuyError> error;

    static BuyResult bought(ShopState state) { return {std::move(state), std::nullopt}; }
    static BuyResult refused(BuyError error) { return {std::nullopt, error}; }
};

// Another user's owned rewards (GET "/rewards/users/<id>").
class RewardCollection
{
public:
    // Never fails: "owned" that is not a list is empty, entries that are not objects or that
    // break a grant's rules are skipped, a "total" that is not a number is 0.
    static RewardCollection fromJson(const Json &object);

    // In reply order.
    const QList<RewardGrant> &owned() const { return m_owned; }
    qint64 total() const { return m_total; }

    QList<RewardGrant> hats() const { return ofKind(u"hat"); }
    QList<RewardGrant> weapons() const { return ofKind(u"weapon"); }
    QList<RewardGrant> vehicles() const { return ofKind(u"vehicle"); }
    // The user has played the local Quorin game (a grant with that source).
    bool inQuorinKingdom() const;

private:
    QList<RewardGrant> ofKind(QStringView kind) const;

    QList<RewardGrant> m_owned;
    qint64 m_total = 0;
};
