/*
 * Turns JSON about rewards into value records and answers lookups on them. The fromJson methods
 * read key by key through the parse rules, and the records that hold lists build their elements
 * with the element type's own fromJson. A shape error in an element passes up and fails a whole
 * Rewards or ShopState, while RewardCollection catches it and drops just that entry. The list
 * queries are const, scan the parsed lists on each call and return copies, so there is no cache to
 * keep in step.
 */
#include "core/models/rewards.h"

#include <QSet>

#include <algorithm>

RewardItem RewardItem::fromJson(const Json &o)
{
    RewardItem r;
    r.m_id = rules::text(o, "id", QString());
    r.m_kind = rules::text(o, "kind", QString());
    r.m_ref = rules::text(o, "ref", QString());
    r.m_name = rules::text(o, "name", QString());
    rules::text(o, "description"); // checked, not kept
    r.m_rarity = rules::text(o, "rarity", QStringLiteral("common"));
    r.m_sortOrder = rules::integer(o, "sort_order", 0);
    // Copies the object once into shared, read-only storage that copies of the item then point to.
    // A missing, non-object or empty "metadata" leaves the default pointer alone, so such items
    // allocate nothing here.
    if (const Json *metadata = rules::value(o, "metadata"); metadata && metadata->is_object() && !metadata->empty())
        r.m_metadata = std::make_shared<const Json>(*metadata);
    // Read without a fallback, so an item with no price stays distinct from one priced 0.
    r.m_priceSparks = rules::numberAsInteger(o, "price_sparks");
    return r;
}

// Reads through m_metadata without a null test: the pointer starts at the shared empty object and
// is replaced only by a newly made one. Code that sets it must keep it non-null.
std::optional<QString> RewardItem::variant() const
{
    return rules::lenientText(*m_metadata, "variant");
}

// Gives items without extras one common empty object, built on the first call. Being a
// function-local static, it is ready even when an item is constructed during static
// initialisation, and its creation is thread-safe. The Json is const because unrelated items share
// it.
const std::shared_ptr<const Json> &RewardItem::emptyMetadata()
{
    static const std::shared_ptr<const Json> empty = std::make_shared<const Json>(Json::object());
    return empty;
}

RewardGrant RewardGrant::fromJson(const Json &o)
{
    RewardGrant g;
    g.m_itemId = rules::text(o, "item_id", QString());
    g.m_kind = rules::text(o, "kind", QString());
    g.m_ref = rules::text(o, "ref", QString());
    g.m_name = rules::text(o, "name", QString());
    g.m_rarity = rules::text(o, "rarity", QStringLiteral("common"));
    g.m_source = rules::text(o, "source", QString());
    g.m_note = rules::text(o, "note");
    rules::text(o, "granted_at"); // checked, not kept
    g.m_isNew = rules::flag(o, "is_new");
    return g;
}

RewardRule RewardRule::fromJson(const Json &o)
{
    RewardRule r;
    r.m_trigger = rules::text(o, "trigger", QString());
    r.m_itemId = rules::text(o, "item_id", QString());
    r.m_isEnabled = rules::notFalseFlag(o, "is_enabled");
    r.m_sparks = rules::numberAsInteger(o, "sparks", 0);
    r.m_category = rules::lenientText(o, "category");
    r.m_game = rules::lenientText(o, "game");
    return r;
}

QuestProgress QuestProgress::fromJson(const Json &o)
{
    return QuestProgress{rules::numberAsInteger(o, "current", 0), rules::numberAsInteger(o, "target", 0)};
}

// Divides as doubles, since integer division would turn 3 of 4 into 0 instead of 0.75. The early
// return also rules out division by zero and negative targets. The clamp covers overshoot and
// negative progress: 12 of 10 gives 1.0 and -2 of 10 gives 0.0.
double QuestProgress::fraction() const
{
    if (target < 1)
        return 0.0;
    return std::clamp(double(current) / double(target), 0.0, 1.0);
}

CommunityQuest CommunityQuest::fromJson(const Json &o)
{
    CommunityQuest q;
    q.m_trigger = rules::text(o, "trigger", QString());
    q.m_done = rules::flag(o, "done");
    q.m_itemId = rules::text(o, {"itemId", "item_id"}, QString());
    q.m_progress = rules::nestedRecord<QuestProgress>(o, "progress");
    return q;
}

Rewards Rewards::fromJson(const Json &o)
{
    // `rules` is also a member here: the parse rules are reached through the global namespace.
    Rewards r;
    r.m_items = ::rules::lenientRecordList<RewardItem>(o, "items");
    r.m_owned = ::rules::lenientRecordList<RewardGrant>(o, "owned");
    r.m_rules = ::rules::lenientRecordList<RewardRule>(o, "rules");
    r.m_wornHatId = ::rules::text(o, "worn_hat_id");
    r.m_wornWeaponId = ::rules::text(o, "worn_weapon_id");
    r.m_wornBannerId = ::rules::text(o, "worn_banner_id");
    // The id may come with or without its prefix, and both forms end up bare: "vehicle:kart" and
    // "kart" are each stored as "kart". The emptiness test comes after the cut, so a lone
    // "vehicle:" counts as nothing worn rather than as an empty id.
    if (auto vehicle = ::rules::lenientText(o, "worn_vehicle_id")) {
        static const QString kPrefix = QStringLiteral("vehicle:");
        if (vehicle->startsWith(kPrefix))
            vehicle = vehicle->mid(kPrefix.size());
        if (!vehicle->isEmpty())
            r.m_wornVehicleId = vehicle;
    }
    r.m_streakDays = ::rules::integer(o, "streak_days", 0);
    r.m_collectionPublic = ::rules::notFalseFlag(o, "collection_public");
    r.m_unseenCount = ::rules::integer(o, "unseen_count", 0);
    r.m_onboarded = ::rules::notFalseFlag(o, "onboarded");
    // A "progress" that is not an object leaves the map empty, and entries that are not objects
    // are skipped. An entry that is an object but holds a non-number count still throws and fails
    // the whole record.
    if (const Json *progress = ::rules::value(o, "progress"); progress && progress->is_object())
        for (const auto &[key, value] : progress->items())
            if (value.is_object())
                r.m_progress.insert(QString::fromStdString(key), QuestProgress::fromJson(value));
    return r;
}

// QHash::insert replaces the value of an existing key, so walking m_owned from oldest to newest
// leaves the latest grant. Grants without an item id all share the empty key.
QHash<QString, RewardGrant> Rewards::ownedByItemId() const
{
    QHash<QString, RewardGrant> out;
    for (const RewardGrant &g : m_owned)
        out.insert(g.itemId(), g);
    return out;
}

// Collects the granted refs in a set first, then walks the catalogue, which sets the order of the
// result. With grants for refs b, a, x and a catalogue of a, b, c, the result is a, b: x is
// dropped because the catalogue lacks it. A ref the catalogue lists twice for this kind appears
// twice.
QStringList Rewards::ownedRefs(const QString &kind) const
{
    QSet<QString> owned;
    for (const RewardGrant &g : m_owned)
        if (g.kind() == kind)
            owned.insert(g.ref());
    QStringList out;
    for (const RewardItem &item : m_items)
        if (item.kind() == kind && owned.contains(item.ref()))
            out.append(item.ref());
    return out;
}

// Walks backwards because m_owned is oldest first; the newest-first result depends on that order.
QList<RewardGrant> Rewards::unseen() const
{
    QList<RewardGrant> out;
    for (auto it = m_owned.crbegin(); it != m_owned.crend(); ++it)
        if (it->isNew())
            out.append(*it);
    return out;
}

bool Rewards::inQuorinKingdom() const
{
    for (const RewardGrant &g : m_owned)
        if (g.source() == u"quorin_kingdom")
            return true;
    return false;
}

// The search ends at the first matching ref whatever its kind, so if that item has no variant the
// result is none, even when a later item with the same ref has one.
std::optional<QString> Rewards::kingsSwordVariantFromCatalog() const
{
    for (const RewardItem &item : m_items)
        if (item.ref() == u"kings_sword")
            return item.variant();
    return std::nullopt;
}

// Sort order, metadata and price keep their defaults: 0, the shared empty object and no price.
RewardItem RewardItem::made(QString id, QString kind, QString ref, QString name, QString rarity)
{
    RewardItem r;
    r.m_id = std::move(id);
    r.m_kind = std::move(kind);
    r.m_ref = std::move(ref);
    r.m_name = std::move(name);
    r.m_rarity = std::move(rarity);
    return r;
}

ShopState ShopState::fromJson(const Json &o)
{
    ShopState shop;
    if (const Json *items = rules::value(o, "items")) {
        if (!items->is_array())
            throw RecordParseError("items", "array", *items);
        // An element that is not an object is skipped, but the exception from a malformed one is
        // not caught here, so no partly filled shop is returned.
        for (const Json &item : *items)
            if (item.is_object())
                shop.items.append(RewardItem::fromJson(item));
    }
    if (const Json *owned = rules::value(o, "owned")) {
        if (!owned->is_array())
            throw RecordParseError("owned", "array", *owned);
        // The ids go into a set, so repeated ones collapse to a single entry.
        for (const Json &id : *owned)
            if (id.is_string())
                shop.owned.insert(QString::fromStdString(id.get<std::string>()));
    }
    shop.balance = rules::numberAsInteger(o, "balance", 0);
    shop.blocked = rules::flag(o, "blocked");
    // The kind is tested first, so a value that is not text leaves the time unset instead of
    // failing the shop.
    if (const Json *until = rules::value(o, "avatar_animated_until"); until && until->is_string())
        shop.avatarAnimatedUntil = rules::parseTime(QString::fromStdString(until->get<std::string>()));
    return shop;
}

std::optional<RewardItem> ShopState::animatePerk() const
{
    for (const RewardItem &item : items)
        if (item.id() == QLatin1String(kAnimatePerkId))
            return item;
    return std::nullopt;
}

QList<RewardItem> ShopState::ofKind(const QString &kind) const
{
    QList<RewardItem> out;
    for (const RewardItem &item : items)
        if (item.kind() == kind)
            out.append(item);
    return out;
}

RewardCollection RewardCollection::fromJson(const Json &o)
{
    RewardCollection c;
    if (const Json *owned = rules::value(o, "owned"); owned && owned->is_array())
        for (const Json &entry : *owned) {
            if (!entry.is_object())
                continue;
            // The try block sits inside the loop so that one bad grant costs only itself: of three
            // entries with a malformed second one, the first and third are kept in order.
            try {
                c.m_owned.append(RewardGrant::fromJson(entry));
            } catch (const RecordParseError &) {
                // a grant of the wrong shape is left out; the collection still shows
            }
        }
    // Taken from its own key rather than counted from m_owned, so it can differ from the list's
    // size, for example when entries were skipped above.
    if (const Json *total = rules::value(o, "total"))
        c.m_total = rules::numberValue(*total).value_or(0);
    return c;
}

bool RewardCollection::inQuorinKingdom() const
{
    for (const RewardGrant &g : m_owned)
        if (g.source() == u"quorin_kingdom")
            return true;
    return false;
}

QList<RewardGrant> RewardCollection::ofKind(QStringView kind) const
{
    QList<RewardGrant> out;
    for (const RewardGrant &g : m_owned)
        if (g.kind() == kind)
            out.append(g);
    return out;
}
