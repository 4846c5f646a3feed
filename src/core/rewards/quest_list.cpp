/*
 * Builds the quest list in one pass over the user's rules and one over the server's community
 * quests, then sorts it and groups it by category. buildQuests() gives each quest a category, a
 * game and a rank, and buildQuestCategories() later uses those ranks to order the groups. The set
 * of triggers already taken links the two passes, so a rule quest wins over a community quest with
 * the same trigger.
 */
#include "core/rewards/quest_list.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "core/services/cosmetics/cosmetics_catalog.h"

namespace rewards {

namespace {

constexpr auto kBannerVoucher = "token:banner_choice";

const QString &otherCategory()
{
    static const QString id = QStringLiteral("other");
    return id;
}
const QString &appGame()
{
    static const QString id = QStringLiteral("vebrin");
    return id;
}

struct Placement
{
    QString category;
    QString game;
};

// Where each known trigger goes when its rule does not say.
const QHash<QString, Placement> &placements()
{
    static const QHash<QString, Placement> table = [] {
        QHash<QString, Placement> t;
        const auto put = [&t](std::initializer_list<const char *> triggers, const char *category, const char *game) {
            for (const char *trigger : triggers)
                t.insert(QString::fromLatin1(trigger), Placement{QString::fromLatin1(category), QString::fromLatin1(game)});
        };
        put({"register", "join_official", "profile_complete", "encryption", "feedback", "referral"}, "getting_started",
            "vebrin");
        put({"streak_7", "streak_30", "streak_365", "anniversary_1y"}, "streaks", "vebrin");
        put({"season_winter", "season_spring", "season_halloween"}, "seasonal", "vebrin");
        put({"create_server", "self_host", "server_growth", "supporter", "bot_online"}, "communities", "vebrin");
        put({"quorin_kingdom", "quorin_battle_won", "quorin_cities_5"}, "quorin_kingdom", "quorin_kingdom");
        put({"quorin_world_join", "quorin_game_won", "quorin_games_5", "quorin_games_25", "quorin_world_clan_win",
             "quorin_world_conquests_10", "quorin_world_conquests_50", "quorin_world_reinforce_10"},
            "quorin_kingdom_global", "quorin_kingdom_global");
        put({"crowd_ride", "all_clean"}, "tivro_dash", "tivro_dash");
        put({"chess_game", "chess_full_house"}, "chess", "chess");
        return t;
    }();
    return table;
}

// The days a streak quest asks for. Any other trigger gives nothing, and such a quest then has
// only the progress the rewards report.
std::optional<qint64> streakTarget(const QString &trigger)
{
    if (trigger == u"streak_7")
        return 7;
    if (trigger == u"streak_30")
        return 30;
    if (trigger == u"streak_365")
        return 365;
    return std::nullopt;
}

// Category and game are settled separately, each from the rule, then the table, then the fallback.
// A rule that names only a category therefore still takes its game from the table. The rule may be
// null, as it is for community quests.
Placement placeOf(const RewardRule *rule, const QString &trigger)
{
    const auto known = placements().constFind(trigger);
    const bool placed = known != placements().constEnd();
    Placement out;
    out.category = rule && rule->category() ? *rule->category() : placed ? known->category : otherCategory();
    // The chosen value is checked after the choice, so an unknown category from a rule does not
    // fall back to the table. A "chess_game" rule with the category "puzzles" lands in "other",
    // not in "chess".
    if (!questCategoryIds().contains(out.category))
        out.category = otherCategory();
    out.game = rule && rule->game() ? *rule->game() : placed ? known->game : appGame();
    if (!questGameIds().contains(out.game))
        out.game = appGame();
    return out;
}

// Whether the client shows a rule's item as a quest.
bool questItem(const RewardItem &item, bool playsQuorin)
{
    // The voucher is recognised by its id before the kinds are tested, so it needs no catalogue
    // entry.
    if (item.id() == QLatin1String(kBannerVoucher))
        return true;
    if (item.isHat())
        return cosmetics::inCatalog(cosmetics::CatalogKind::hat, item.ref());
    if (item.isWeapon())
        return playsQuorin && cosmetics::inCatalog(cosmetics::CatalogKind::weapon, item.ref());
    return false;
}

} // namespace

int QuestCategory::done() const
{
    return int(std::count_if(quests.cbegin(), quests.cend(), [](const Quest &q) { return q.done; }));
}

bool QuestCategory::allDone() const
{
    // An empty category has 0 of 0 done, which would otherwise count as complete.
    return !quests.isEmpty() && done() == quests.size();
}

const QStringList &questCategoryIds()
{
    static const QStringList ids{
        QStringLiteral("getting_started"), QStringLiteral("streaks"),        QStringLiteral("seasonal"),
        QStringLiteral("communities"),     QStringLiteral("quorin_kingdom"), QStringLiteral("quorin_kingdom_global"),
        QStringLiteral("tivro_dash"),      QStringLiteral("chess"),          QStringLiteral("other")};
    return ids;
}

const QStringList &questGameIds()
{
    static const QStringList ids{QStringLiteral("vebrin"), QStringLiteral("quorin_kingdom"),
                                 QStringLiteral("quorin_kingdom_global"), QStringLiteral("tivro_dash"),
                                 QStringLiteral("chess")};
    return ids;
}

QList<Quest> buildQuests(const Rewards &rewards, const QList<CommunityQuest> &communityQuests)
{
    // Categories rank in the order the rules first name them, whatever the rule holds.
    QHash<QString, qint64> position;
    // Disabled rules and rules whose item is not shown also claim a position, so enabling one
    // later does not reorder the categories. Rules naming chess, streaks and chess again give
    // chess 0 and streaks 1.
    for (const RewardRule &rule : rewards.rules()) {
        const QString category = placeOf(&rule, rule.trigger()).category;
        if (category != otherCategory() && !position.contains(category))
            position.insert(category, position.size());
    }
    // Ranks fall into three bands: positions from 0 for categories the rules name, 1000 plus the
    // fixed index for the rest, and "other" last. An unnamed "tivro_dash" has index 6 and ranks
    // 1006. placeOf() lets through only listed categories, so the index is not -1 here.
    const auto rankOf = [&position](const QString &category) -> qint64 {
        if (category == otherCategory())
            return kOtherCategoryRank;
        if (const auto it = position.constFind(category); it != position.constEnd())
            return *it;
        return kUnnamedCategoryRank + questCategoryIds().indexOf(category);
    };

    // Maps an id to its first item in the catalogue. The map holds pointers and not copies, so it
    // is for use within this call only.
    QHash<QString, const RewardItem *> catalogue;
    for (const RewardItem &item : rewards.items())
        if (!catalogue.contains(item.id()))
            catalogue.insert(item.id(), &item);
    QSet<QString> ownedIds;
    QSet<QString> sources;
    for (const RewardGrant &grant : rewards.owned()) {
        ownedIds.insert(grant.itemId());
        sources.insert(grant.source());
    }
    // A grant whose source is this trigger is the sign that the user has played, and it opens the
    // weapon quests.
    const bool playsQuorin = sources.contains(QStringLiteral("quorin_kingdom"));

    QList<Quest> out;
    out.reserve(rewards.rules().size() + communityQuests.size());
    QSet<QString> triggers;
    for (const RewardRule &rule : rewards.rules()) {
        if (!rule.isEnabled())
            continue;
        const RewardItem *item = catalogue.value(rule.itemId());
        if (!item || !questItem(*item, playsQuorin) || triggers.contains(rule.trigger()))
            continue;
        Quest q;
        q.trigger = rule.trigger();
        q.item = *item;
        q.sparks = rule.sparks();
        // Reported progress wins over the streak count. Without it, a streak of 12 days gives 7 of
        // 7 for "streak_7" and 12 of 30 for "streak_30"; the clamp also keeps a negative count at
        // 0.
        if (const auto it = rewards.progress().constFind(rule.trigger()); it != rewards.progress().constEnd())
            q.progress = *it;
        else if (const auto days = streakTarget(rule.trigger()))
            q.progress = QuestProgress{std::clamp<qint64>(rewards.streakDays(), 0, *days), *days};
        Placement place = placeOf(&rule, rule.trigger());
        q.category = std::move(place.category);
        q.game = std::move(place.game);
        q.categoryRank = rankOf(q.category);
        // Owning the item by any route completes the quest, and so does a grant from this trigger
        // even if it gave a different item.
        q.done = ownedIds.contains(rule.itemId()) || sources.contains(rule.trigger());
        // The trigger is taken only once a quest is really made, so a disabled or hidden rule does
        // not block a later rule or community quest with the same trigger.
        triggers.insert(q.trigger);
        out.append(std::move(q));
    }

    for (const CommunityQuest &cq : communityQuests) {
        if (triggers.contains(cq.trigger()))
            continue;
        RewardItem item;
        if (const RewardItem *known = catalogue.value(cq.itemId())) {
            item = *known;
        } else {
            // An item missing from the catalogue is made from its id: "banner:dawn" gives the ref
            // "dawn", and an id without a colon is used whole.
            const qsizetype colon = cq.itemId().indexOf(QLatin1Char(':'));
            const QString ref = colon < 0 ? cq.itemId() : cq.itemId().mid(colon + 1);
            item = RewardItem::made(cq.itemId(), QStringLiteral("banner"), ref, ref, QStringLiteral("rare"));
        }
        // This covers both sources of the item: a catalogue item of another kind is dropped, and
        // so is a made banner that the client's catalogue lacks.
        if (item.kind() != u"banner" || !cosmetics::inCatalog(cosmetics::CatalogKind::banner, item.ref()))
            continue;
        Quest q;
        q.trigger = cq.trigger();
        q.item = std::move(item);
        q.done = cq.done();
        q.progress = cq.progress();
        Placement place = placeOf(nullptr, cq.trigger());
        q.category = std::move(place.category);
        q.game = std::move(place.game);
        q.categoryRank = rankOf(q.category);
        q.isCommunity = true;
        triggers.insert(q.trigger);
        out.append(std::move(q));
    }

    // Sorted by key, then moved once into place: a quest is too large to move at every step.
    struct Key
    {
        bool done;
        double fraction;
        qint64 sortOrder;
        qsizetype index;
    };
    std::vector<Key> keys;
    keys.reserve(std::size_t(out.size()));
    for (qsizetype i = 0; i < out.size(); ++i) {
        const Quest &q = out[i];
        // Done quests get 0 whatever their progress, so among themselves only the sort order
        // counts. An open quest without progress ranks level with one at 0.
        keys.push_back(Key{q.done, q.done || !q.progress ? 0.0 : q.progress->fraction(), q.item.sortOrder(), i});
    }
    // Full ties keep the order of building, which puts rule quests before community quests. Open
    // quests at 0.2 and 0.5 and a done one come out as 0.5, 0.2, done.
    std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.done != b.done)
            return !a.done;
        if (a.fraction != b.fraction)
            return a.fraction > b.fraction;
        return a.sortOrder < b.sortOrder;
    });
    QList<Quest> sorted;
    sorted.reserve(out.size());
    // Each index occurs once among the keys, so no quest is read after it was moved out.
    for (const Key &k : keys)
        sorted.append(std::move(out[k.index]));
    return sorted;
}

QList<QuestCategory> buildQuestCategories(QList<Quest> quests)
{
    QList<QuestCategory> groups;
    QHash<QString, qsizetype> index;
    QList<qint64> best;
    // Groups appear in the order their first quest does, and index maps a category to its place in
    // both groups and best, which must grow together.
    for (Quest &q : quests) {
        auto it = index.constFind(q.category);
        if (it == index.constEnd()) {
            it = index.insert(q.category, groups.size());
            groups.append(QuestCategory{q.category, q.game, {}});
            best.append(q.categoryRank);
        }
        best[*it] = std::min(best[*it], q.categoryRank);
        // This must stay the last step for the quest, since the move empties the category and rank
        // source used above.
        groups[*it].quests.append(std::move(q));
    }
    QList<qsizetype> order(groups.size());
    std::iota(order.begin(), order.end(), 0);
    // Positions are sorted instead of the groups, because best is indexed by the original
    // positions. Groups of equal rank keep their order of appearance.
    std::stable_sort(order.begin(), order.end(), [&best](qsizetype a, qsizetype b) { return best[a] < best[b]; });
    QList<QuestCategory> out;
    out.reserve(groups.size());
    for (const qsizetype i : order)
        out.append(std::move(groups[i]));
    return out;
}

} // namespace rewards
