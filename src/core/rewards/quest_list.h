#pragma once
// The quests of the rewards screen, built from the user's rewards (rules, catalogue, grants,
// streak, progress) and a server's community quests, and grouped into categories. Pure: built
// afresh for every showing, nothing kept.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/models/rewards.h"

namespace rewards {

struct Quest
{
    QString trigger; // unique within one list
    RewardItem item; // what it grants
    qint64 sparks = 0;
    bool done = false;
    std::optional<QuestProgress> progress;
    QString category; // one of questCategoryIds()
    QString game;     // one of questGameIds()
    qint64 categoryRank = 0;
    bool isCommunity = false;
};

struct QuestCategory
{
    QString key;
    QString game; // of its first quest
    QList<Quest> quests;

    int done() const;
    bool allDone() const;
};

// The category of everything placed nowhere else ranks after every other.
inline constexpr qint64 kOtherCategoryRank = 1048576;
// A category no rule names ranks after those the rules name: this plus its fixed index.
inline constexpr qint64 kUnnamedCategoryRank = 1000;

// In their fixed order; the last is "other".
const QStringList &questCategoryIds();
const QStringList &questGameIds();

// Rule quests in server order (enabled, of a catalogue item the client shows: a catalogue hat,
// the banner voucher, a catalogue weapon once the user has played Quorin Kingdom; the first rule
// of a trigger wins), then community banner quests whose trigger no earlier quest has; sorted
// open first, then by progress (higher first), then by the item's sort order.
QList<Quest> buildQuests(const Rewards &rewards, const QList<CommunityQuest> &communityQuests);
// Groups in order of their best category rank, each keeping the quests' order.
QList<QuestCategory> buildQuestCategories(QList<Quest> quests);

} // namespace rewards
