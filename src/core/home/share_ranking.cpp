/*
 * Ranks the places a user may share to by time. Recent sends and conversation dates become one
 * score per conversation, scoreConversations sorts those scores, and both the ranking and the
 * direct-message order are read from that sorted list. rankShareDestinations then merges in the
 * channel recents, and pickRecentTargets cuts the result down for display. The conversation
 * pointers lead into the caller's list all the way through, so that list must outlive the results
 * and stay unchanged.
 */
#include "core/home/share_ranking.h"

#include <algorithm>
#include <vector>

#include "core/models/record_rules.h"

namespace home::share {

QHash<QString, qint64> sentToDm(const QList<RecentDestination> &recents)
{
    QHash<QString, qint64> sent;
    for (const RecentDestination &recent : recents) {
        if (recent.kind != RecentDestination::Kind::dm)
            continue;
        // The same conversation may occur more than once in any order; the latest time is kept.
        auto it = sent.find(recent.id);
        if (it == sent.end())
            sent.insert(recent.id, recent.timeMs);
        else
            *it = std::max(*it, recent.timeMs);
    }
    return sent;
}

std::optional<qint64> dmScore(const Conversation &conversation, const QHash<QString, qint64> &sent)
{
    // A recorded send wins outright, even when the conversation's last message is newer.
    if (!sent.isEmpty())
        if (const auto it = sent.constFind(conversation.id()); it != sent.constEnd())
            return *it;
    // The last update is read only for a conversation that has no last message.
    if (conversation.lastMessage()) {
        // Parsed once per record and kept there: read it in place.
        const std::optional<QDateTime> &at = conversation.lastMessage()->createdAtDt();
        return at ? std::optional<qint64>(at->toMSecsSinceEpoch()) : std::nullopt;
    }
    const std::optional<QDateTime> at = rules::TimeText(conversation.updatedAt()).time();
    return at ? std::optional<qint64>(at->toMSecsSinceEpoch()) : std::nullopt;
}

QList<ScoredConversation> scoreConversations(const QList<Conversation> &conversations,
                                             const QList<RecentDestination> &recents)
{
    const QHash<QString, qint64> sent = sentToDm(recents);
    // Sorted as light keys, the index breaking ties, so the order is the stable one.
    struct Key
    {
        qint64 atMs; // the epoch when undated
        qsizetype index;
        // Tells an undated conversation from one dated exactly at the epoch, since both carry 0 in
        // atMs.
        bool dated;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(conversations.size()));
    for (qsizetype i = 0; i < conversations.size(); ++i) {
        // Skipped without renumbering: the index in a key stays the place in `conversations`,
        // which the pointers below rely on.
        if (conversations[i].isSelf())
            continue;
        const std::optional<qint64> at = dmScore(conversations[i], sent);
        keys.push_back(Key{at.value_or(0), i, at.has_value()});
    }
    Key *const first = keys.data();
    // No two keys share an index, so no two compare equal and the result is fully determined
    // although std::sort is not stable.
    std::sort(first, first + keys.size(),
              [](const Key &a, const Key &b) { return a.atMs > b.atMs || (a.atMs == b.atMs && a.index < b.index); });
    QList<ScoredConversation> scored;
    scored.reserve(qsizetype(keys.size()));
    for (const Key &key : keys)
        scored.append(
            ScoredConversation{&conversations[key.index], key.dated ? std::optional<qint64>(key.atMs) : std::nullopt});
    return scored;
}

QList<RankedShareTarget> rankShareDestinations(const QList<ScoredConversation> &scored,
                                               const QList<RecentDestination> &recents)
{
    std::vector<const RecentDestination *> channels;
    for (const RecentDestination &recent : recents)
        if (recent.kind == RecentDestination::Kind::channel)
            channels.push_back(&recent);
    // Channels with the same time keep their order from `recents`.
    std::stable_sort(channels.begin(), channels.end(),
                     [](const RecentDestination *a, const RecentDestination *b) { return a->timeMs > b->timeMs; });
    // Both lists are newest first: merged, a channel ahead of a conversation of the same time.
    QList<RankedShareTarget> ranked;
    ranked.reserve(qsizetype(channels.size()) + scored.size());
    auto channel = channels.cbegin();
    const auto addChannel = [&ranked](const RecentDestination *recent) {
        ranked.append(RankedShareTarget{nullptr, recent->serverId, recent->id, recent->timeMs});
    };
    for (const ScoredConversation &entry : scored) {
        // Undated conversations drop out of the ranking here, while sortShareDms still lists them.
        if (!entry.atMs)
            continue;
        // Channels at 90 and 50 with conversations at 70 and 50 come out as channel 90,
        // conversation 70, channel 50, conversation 50. The >= is what puts the channel first on a
        // tie. The iterator is never set back, so each channel is added once.
        for (; channel != channels.cend() && (*channel)->timeMs >= *entry.atMs; ++channel)
            addChannel(*channel);
        ranked.append(RankedShareTarget{entry.conversation, QString(), QString(), *entry.atMs});
    }
    // What remains is older than the last dated conversation, or is every channel when no
    // conversation has a date.
    for (; channel != channels.cend(); ++channel)
        addChannel(*channel);
    return ranked;
}

QList<RankedShareTarget> rankShareDestinations(const QList<Conversation> &conversations,
                                               const QList<RecentDestination> &recents)
{
    // The scored list is a temporary, but the targets point into `conversations`, not into it.
    return rankShareDestinations(scoreConversations(conversations, recents), recents);
}

QList<const Conversation *> sortShareDms(const QList<ScoredConversation> &scored)
{
    QList<const Conversation *> sorted;
    sorted.reserve(scored.size());
    for (const ScoredConversation &entry : scored)
        sorted.append(entry.conversation);
    return sorted;
}

QList<const Conversation *> sortShareDms(const QList<Conversation> &conversations,
                                         const QList<RecentDestination> &recents)
{
    return sortShareDms(scoreConversations(conversations, recents));
}

QList<RankedShareTarget> pickRecentTargets(const QList<RankedShareTarget> &ranked,
                                           const std::function<bool(const QString &, const QString &)> &hasChannel)
{
    QList<RankedShareTarget> picked;
    for (const RankedShareTarget &target : ranked) {
        // Only kept targets count towards the limit, so channels that were turned down make room
        // for later ones.
        if (picked.size() >= kMaxRecentDestinations)
            break;
        // With an empty `hasChannel`, every channel target is dropped; conversations are kept
        // without asking.
        if (target.isChannel() && !(hasChannel && hasChannel(target.serverId, target.channelId)))
            continue;
        picked.append(target);
    }
    return picked;
}

} // namespace home::share
