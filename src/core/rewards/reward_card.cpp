/*
 * Gives a reward its wording and color: why it was earned, the note that came with it, and its
 * rarity. Both reason functions look the trigger up in one table and share handGrantedReason() for
 * what the table does not answer, so owner and neutral texts fall back alike. The short overloads
 * pass no item id to the full ones. Nothing is stored between calls, and texts are translated at
 * each call.
 */
#include "core/rewards/reward_card.h"

#include <array>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

namespace rewards {

namespace {

// One trigger with its two translation keys. The fields point at string literals, so the table can
// be constexpr and rows can be handed out by address.
struct TriggerTexts
{
    const char *trigger;
    const char *owner; // null: the owner reads the hand-granted text
    const char *neutral;
};

// Compared top to bottom, exactly.
constexpr TriggerTexts kTriggers[] = {
    {"register", "reward_how_register", "reward_earned_register"},
    {"join_official", "reward_how_join_official", "reward_earned_join_official"},
    {"create_server", "reward_how_create_server", "reward_earned_create_server"},
    {"self_host", "reward_how_self_host", "reward_earned_self_host"},
    {"bot_online", "reward_how_bot_online", "reward_earned_bot_online"},
    {"server_growth", "reward_how_server_growth", "reward_earned_server_growth"},
    {"supporter", "reward_how_supporter", "reward_earned_supporter"},
    {"profile_complete", "reward_how_profile_complete", "reward_earned_profile_complete"},
    {"encryption", "reward_how_encryption", "reward_earned_encryption"},
    {"referral", "reward_how_referral", "reward_earned_referral"},
    {"feedback", "reward_how_feedback", "reward_earned_feedback"},
    {"streak_7", "reward_how_streak_7", "reward_earned_streak_7"},
    {"streak_30", "reward_how_streak_30", "reward_earned_streak_30"},
    {"streak_365", "reward_how_streak_365", "reward_earned_streak_365"},
    {"anniversary_1y", "reward_how_anniversary", "reward_earned_anniversary"},
    {"dnd", nullptr, "reward_earned_dnd"},
    {"crowd_ride", "reward_how_crowd_ride", "reward_earned_crowd_ride"},
    {"all_clean", "reward_how_all_clean", "reward_earned_all_clean"},
    {"chess_game", "chess_quest_game", "chess_quest_game_earned"},
    {"chess_full_house", "chess_quest_full_house", "chess_quest_full_house_earned"},
    {"quorin_kingdom", "reward_how_quorin_kingdom", "reward_earned_quorin_kingdom"},
    {"quorin_battle_won", "reward_how_quorin_battle_won", "reward_earned_quorin_battle_won"},
    {"quorin_cities_5", "reward_how_quorin_cities_5", "reward_earned_quorin_cities_5"},
    {"quorin_game_won", "reward_how_quorin_game_won", "reward_earned_quorin_game_won"},
    {"quorin_games_5", "reward_how_quorin_games_5", "reward_earned_quorin_games_5"},
    {"quorin_games_25", "reward_how_quorin_games_25", "reward_earned_quorin_games_25"},
    {"quorin_world_join", "reward_how_quorin_world_join", "reward_earned_quorin_world_join"},
    {"quorin_world_clan_win", "reward_how_quorin_world_clan_win", "reward_earned_quorin_world_clan_win"},
    {"quorin_world_conquests_10", "reward_how_quorin_world_conquests_10", "reward_earned_quorin_world_conquests_10"},
    {"quorin_world_conquests_50", "reward_how_quorin_world_conquests_50", "reward_earned_quorin_world_conquests_50"},
    {"quorin_world_reinforce_10", "reward_how_quorin_world_reinforce_10", "reward_earned_quorin_world_reinforce_10"},
    {"quorin_world_usurper", "reward_how_quorin_world_usurper", "reward_earned_quorin_world_usurper"},
    {"quorin_world_regalia", "reward_how_quorin_world_regalia", "reward_earned_quorin_world_regalia"},
    {"quorin_world_broken_crown", "reward_how_quorin_world_broken_crown", "reward_earned_quorin_world_broken_crown"},
    {"friends_3", "reward_how_friends_3", "reward_earned_friends_3"},
    {"shop", "reward_how_shop", "reward_earned_shop"},
    {"season_winter", "reward_how_season_winter", "reward_earned_season_winter"},
    {"season_spring", "reward_how_season_spring", "reward_earned_season_spring"},
    {"season_halloween", "reward_how_season_halloween", "reward_earned_season_halloween"},
};

// The name is both what a reward's rarity is compared with and the ending of its translation key.
// The color is written as alpha, red, green, blue, with FF for fully opaque.
struct Rarity
{
    const char *name;
    QRgb color;
};

// In the order of the rarities, lowest first.
constexpr std::array<Rarity, 4> kRarities = {{
    {"common", 0xFF9BA0AA},
    {"uncommon", 0xFF5FA356},
    {"rare", 0xFF4C85FF},
    {"legendary", 0xFFE8B23A},
}};

// Finds the row of a trigger, or null when it is empty or unknown. The pointer leads into the
// static table, so it stays valid and must not be freed.
const TriggerTexts *rowOf(const QString &trigger)
{
    if (trigger.isEmpty())
        return nullptr;
    for (const TriggerTexts &row : kTriggers)
        if (trigger == QLatin1String(row.trigger))
            return &row;
    return nullptr;
}

// The match is exact and case-sensitive: "rare" is found, "Rare" gives null and is treated as
// unknown by both callers.
const Rarity *rarityOf(const QString &rarity)
{
    for (const Rarity &r : kRarities)
        if (rarity == QLatin1String(r.name))
            return &r;
    return nullptr;
}

QString handGrantedReason(const std::optional<QString> &itemId, const ReasonScope &scope)
{
    // The forge text needs an item id, a scope that is not offgrid and a test that accepts the
    // item. The test itself is checked before the call because calling an empty std::function
    // throws. If any condition fails, the reward reads as special.
    const bool soldByForge = itemId && !scope.offgrid && scope.isForgeItem && scope.isForgeItem(*itemId);
    return i18n::tr(soldByForge ? QStringLiteral("reward_how_forge") : QStringLiteral("reward_how_special"));
}

std::optional<QString> storyOf(const std::optional<QString> &note)
{
    if (!note)
        return std::nullopt;
    // A note of nothing but whitespace trims to empty and counts as no note, so a story that is
    // present has visible text.
    QString story = note->trimmed();
    if (story.isEmpty())
        return std::nullopt;
    return story;
}

} // namespace

QString rewardReasonForOwner(const QString &trigger)
{
    // Without an item id the forge text cannot be reached, so an unknown trigger reads as special
    // here.
    return rewardReasonForOwner(trigger, std::nullopt, ReasonScope{});
}

QString rewardReasonForOwner(const QString &trigger, const std::optional<QString> &itemId, const ReasonScope &scope)
{
    const TriggerTexts *row = rowOf(trigger);
    // A known trigger can still lack an owner text: "dnd" gives the hand-granted reason here,
    // while rewardReasonNeutral() gives "reward_earned_dnd".
    if (!row || !row->owner)
        return handGrantedReason(itemId, scope);
    return i18n::tr(QLatin1String(row->owner));
}

QString rewardReasonNeutral(const QString &trigger, const std::optional<QString> &itemId, const ReasonScope &scope)
{
    const TriggerTexts *row = rowOf(trigger);
    // Only a missing row needs the fallback, since every row in the table has a neutral text.
    if (!row)
        return handGrantedReason(itemId, scope);
    return i18n::tr(QLatin1String(row->neutral));
}

RewardStory rewardStoryForOwner(const QString &trigger, const std::optional<QString> &note)
{
    return rewardStoryForOwner(trigger, note, std::nullopt, ReasonScope{});
}

RewardStory rewardStoryForOwner(const QString &trigger, const std::optional<QString> &note,
                                const std::optional<QString> &itemId, const ReasonScope &scope)
{
    // The reason and the note are worked out independently, so a note is kept even when the
    // trigger is unknown, and a missing note leaves the reason as it is.
    return RewardStory{rewardReasonForOwner(trigger, itemId, scope), storyOf(note)};
}

QString rewardRarityLabel(const QString &rarity)
{
    // An unknown rarity is shown as it came, because no key is known for it. A known one such as
    // "rare" is looked up as "reward_rarity_rare".
    if (!rarityOf(rarity))
        return rarity;
    return i18n::tr(QStringLiteral("reward_rarity_") + rarity);
}

QColor rewardRarityColor(const QString &rarity)
{
    const Rarity *r = rarityOf(rarity);
    // An unknown rarity takes the color of the first entry, "common", so the order of the table
    // matters here. Both cases pass through AppColors::statusText(), so callers should not expect
    // the table's exact value.
    return AppColors::statusText(QColor::fromRgba(r ? r->color : kRarities.front().color));
}

} // namespace rewards
