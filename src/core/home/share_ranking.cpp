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
    // Sorted as (time, source) pairs; the records are copied once, in their final order.
    struct Entry
    {
        qint64 atMs;
        qsizetype index; // into the recents when `channel`, else into the conversations
        bool channel;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(recents.size() + conversations.size()));
    for (qsizetype i = 0; i < recents.size(); ++i)
        if (recents[i].kind == RecentDestination::Kind::channel)
            entries.push_back({recents[i].timeMs, i, true});
    for (qsizetype i = 0; i < conversations.size(); ++i) {
        if (conversations[i].isSelf())
            continue;
        if (const std::optional<qint64> at = dmScore(conversations[i], sent))
            entries.push_back({*at, i, false});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.atMs > b.atMs; });
    QList<RankedShareTarget> ranked;
    ranked.reserve(qsizetype(entries.size()));
    for (const Entry &e : entries) {
        if (e.channel)
            ranked.append(RankedShareTarget{nullptr, recents[e.index].serverId, recents[e.index].id, e.atMs});
        else
            ranked.append(RankedShareTarget{&conversations[e.index], QString(), QString(), e.atMs});
    }
    return ranked;
}

QList<const Conversation *> sortShareDms(const QList<Conversation> &conversations,
                                         const QList<RecentDestination> &recents)
{
    const QHash<QString, qint64> sent = sentToDm(recents);
    std::vector<std::pair<qint64, qsizetype>> dated;
    dated.reserve(size_t(conversations.size()));
    for (qsizetype i = 0; i < conversations.size(); ++i)
        if (!conversations[i].isSelf())
            dated.emplace_back(dmScore(conversations[i], sent).value_or(0), i);
    std::stable_sort(dated.begin(), dated.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<const Conversation *> sorted;
    sorted.reserve(qsizetype(dated.size()));
    for (const auto &entry : dated)
        sorted.append(&conversations[entry.second]);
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
