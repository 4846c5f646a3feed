// Arbitrary bytes as the central service's forge and rewards replies: the shop (GET "/shop" and a
// purchase's answer), the user's rewards, another user's collection and a server's quests must
// parse or fail with RecordParseError, never crash; a collection never fails.
// What parses keeps its promises: the shop's perk is one of its items, the quest list built from
// the rewards and quests holds each trigger once with a known category and game, done quests after
// open ones, and its categories hold every quest once, "other" last.
#include <QSet>

#include "core/base/json.h"
#include "core/models/record_rules.h"
#include "core/models/rewards.h"
#include "core/rewards/quest_list.h"
#include "core/rewards/reward_requests.h"
#include "fuzz_support.h"

namespace {

template <typename Fn> void parsing(Fn fn)
{
    try {
        fn();
    } catch (const RecordParseError &) {
        // a value of the wrong kind: the reply fails as malformed
    }
}

void checkQuests(const Rewards &rewards, const QList<CommunityQuest> &community)
{
    const QList<rewards::Quest> quests = rewards::buildQuests(rewards, community);
    QSet<QString> triggers;
    bool doneSeen = false;
    for (const rewards::Quest &q : quests) {
        if (triggers.contains(q.trigger) || !rewards::questCategoryIds().contains(q.category) ||
            !rewards::questGameIds().contains(q.game))
            std::abort();
        triggers.insert(q.trigger);
        if (doneSeen && !q.done)
            std::abort(); // open quests come first
        doneSeen = doneSeen || q.done;
        if (q.progress && !(q.progress->fraction() >= 0.0 && q.progress->fraction() <= 1.0))
            std::abort();
    }
    const QList<rewards::QuestCategory> groups = rewards::buildQuestCategories(quests);
    qsizetype count = 0;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        count += groups[i].quests.size();
        if (groups[i].quests.isEmpty() || (groups[i].key == u"other" && i != groups.size() - 1))
            std::abort();
        if (groups[i].done() > groups[i].quests.size())
            std::abort();
    }
    if (count != quests.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<Json> parsed = json::parse(bytes);
    if (!parsed)
        return 0;
    const Json &reply = *parsed;
    parsing([&] {
        const ShopState shop = ShopState::fromJson(reply);
        if (const std::optional<RewardItem> perk = shop.animatePerk(); perk && perk->id() != ShopState::kAnimatePerkId)
            std::abort();
        qsizetype kinds = 0;
        for (const QString &kind : {QStringLiteral("hat"), QStringLiteral("weapon"), QStringLiteral("vehicle")})
            kinds += shop.ofKind(kind).size();
        if (kinds > shop.items.size())
            std::abort();
    });
    const RewardCollection collection = RewardCollection::fromJson(reply);
    if (collection.hats().size() + collection.weapons().size() + collection.vehicles().size() >
        collection.owned().size())
        std::abort();
    (void)rewards::firstOnboarding(reply);
    // A quest of the wrong shape fails the quests reply (the call then answers no quests).
    QList<CommunityQuest> community;
    parsing([&] { community = rewards::communityQuestsFrom(reply); });
    parsing([&] { checkQuests(Rewards::fromJson(reply), community); });
    // The rewards under one key and the quests beside them, as the rewards screen meets them.
    if (const Json *mine = json::member(reply, "rewards"); mine && mine->is_object())
        parsing([&] { checkQuests(Rewards::fromJson(*mine), community); });
    return 0;
}
