#pragma once
// A reward's bare facts in words and colours: why it was granted (its trigger), told to its owner
// in the second person or about somebody else in the third, the note a grant carries as its story,
// and the label and colour of a rarity. Pure functions of their arguments, the language in force
// and the theme in force; none fails.
#include <QColor>
#include <QString>

#include <functional>
#include <optional>

namespace rewards {

// What a reason needs to know beyond the trigger when it names an item: whether the app runs in
// offgrid mode, and whether the forge sells the item (the ids the user's last rewards load listed
// with a Sparks price). Without `isForgeItem` no item is a forge item.
struct ReasonScope
{
    bool offgrid = false;
    std::function<bool(const QString &itemId)> isForgeItem;
};

// How the owner earned a reward. An empty trigger matches nothing; a trigger that no row explains
// (and "dnd") reads as hand-granted: "reward_how_forge" for an item the forge sells outside
// offgrid mode, else "reward_how_special".
QString rewardReasonForOwner(const QString &trigger);
QString rewardReasonForOwner(const QString &trigger, const std::optional<QString> &itemId, const ReasonScope &scope);
// The same fact told about somebody else.
QString rewardReasonNeutral(const QString &trigger, const std::optional<QString> &itemId, const ReasonScope &scope);

struct RewardStory
{
    QString reason;
    // The grant's note without surrounding white space; none when nothing is left.
    std::optional<QString> story;
};
RewardStory rewardStoryForOwner(const QString &trigger, const std::optional<QString> &note);
RewardStory rewardStoryForOwner(const QString &trigger, const std::optional<QString> &note,
                                const std::optional<QString> &itemId, const ReasonScope &scope);

// "reward_rarity_" + the rarity for "common", "uncommon", "rare" and "legendary" (compared
// exactly); any other rarity as it came. Callers upper-case it.
QString rewardRarityLabel(const QString &rarity);
// The rarity's colour (common's for any other string), made readable on the theme in force.
QColor rewardRarityColor(const QString &rarity);

} // namespace rewards
