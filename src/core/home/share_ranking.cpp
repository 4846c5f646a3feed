#include "core/home/share_ranking.h"

#include <algorithm>

#include "core/models/record_rules.h"

namespace home::share {

QHash<QString, qint64> sentToDm(const QList<RecentDestination> &recents)
{
    QHash<QString, qint64> sent;
    for (const RecentDestination &recent : recents) {
        if (recent.kind != RecentDestination::Kind::dm)
            continue;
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
    const auto it = sent.constFind(conversation.id());
    if (it != sent.constEnd())
        return *it;
    const std::optional<QDateTime> at = conversation.lastMessage() ? conversation.lastMessage()->createdAtDt()
                                                                   : rules::TimeText(conversation.updatedAt()).time();
    if (!at)
        return std::nullopt;
    return at->toMSecsSinceEpoch();
}

QList<RankedShareTarget> rankShareDestinations(const QList<Conversation> &conversations,
                                               const QList<RecentDestination> &recents)
{
    const QHash<QString, qint64> sent = sentToDm(recents);
    QList<RankedShareTarget> ranked;
    ranked.reserve(recents.size() + conversations.size());
    for (const RecentDestination &recent : recents)
        if (recent.kind == RecentDestination::Kind::channel)
            ranked.append(RankedShareTarget{std::nullopt, recent.serverId, recent.id, recent.timeMs});
    for (const Conversation &conversation : conversations) {
        if (conversation.isSelf())
            continue;
        if (const std::optional<qint64> at = dmScore(conversation, sent))
            ranked.append(RankedShareTarget{conversation, QString(), QString(), *at});
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const RankedShareTarget &a, const RankedShareTarget &b) { return a.atMs > b.atMs; });
    return ranked;
}

QList<Conversation> sortShareDms(const QList<Conversation> &conversations, const QList<RecentDestination> &recents)
{
    const QHash<QString, qint64> sent = sentToDm(recents);
    QList<std::pair<qint64, Conversation>> dated;
    dated.reserve(conversations.size());
    for (const Conversation &conversation : conversations)
        if (!conversation.isSelf())
            dated.append({dmScore(conversation, sent).value_or(0), conversation});
    std::stable_sort(dated.begin(), dated.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<Conversation> sorted;
    sorted.reserve(dated.size());
    for (auto &entry : dated)
        sorted.append(std::move(entry.second));
    return sorted;
}

QList<RankedShareTarget> pickRecentTargets(const QList<RankedShareTarget> &ranked,
                                           const std::function<bool(const QString &, const QString &)> &hasChannel)
{
    QList<RankedShareTarget> picked;
    for (const RankedShareTarget &target : ranked) {
        if (picked.size() >= kMaxRecentDestinations)
            break;
        if (target.isChannel() && !(hasChannel && hasChannel(target.serverId, target.channelId)))
            continue;
        picked.append(target);
    }
    return picked;
}

} // namespace home::share
