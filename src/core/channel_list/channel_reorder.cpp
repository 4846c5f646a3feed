/*
 * Works out the new order after a channel or category is dropped elsewhere, leaving the input
 * lists unchanged. Both moves take the item out, insert it among the rest and number the result
 * from 0. They return the whole new list together with just the entries whose stored place
 * differs, or nullopt for an unknown id.
 */
#include "core/channel_list/channel_reorder.h"

#include <algorithm>

namespace channel_reorder {

namespace {

void renumber(const QList<Channel> &list, const std::optional<QString> &categoryId, QList<Channel> &out,
              QList<ChannelPlacement> &placements)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Channel &channel = list.at(i);
        // Compared with the old values, so gaps count as changes too: positions 0 and 5 become 0
        // and 1, and the second is listed though its order is the same.
        if (channel.position() != i || channel.categoryId() != categoryId)
            placements.append({channel.id(), categoryId, i});
        out.append(channel.copyWith({.categoryId = categoryId, .position = i}));
    }
}

} // namespace

std::optional<ChannelMove> moveChannel(const QList<Channel> &channels, const QString &channelId,
                                       const std::optional<QString> &targetCategoryId, qint64 index)
{
    const auto moving =
        std::find_if(channels.cbegin(), channels.cend(), [&](const Channel &c) { return c.id() == channelId; });
    if (moving == channels.cend())
        return std::nullopt;
    const std::optional<QString> source = moving->categoryId();

    QList<Channel> target;
    QList<Channel> sourceList;
    QList<Channel> untouched;
    // For a move within one category the target test catches its channels first, so sourceList
    // stays empty.
    for (const Channel &c : channels) {
        const bool inTarget = c.categoryId() == targetCategoryId;
        if (!inTarget && c.categoryId() != source)
            untouched.append(c);
        else if (c.id() == channelId)
            continue;
        else if (inTarget)
            target.append(c);
        else
            sourceList.append(c);
    }
    // The index counts places without the moved channel: in A, B, C, moving A to 2 gives B, C, A.
    // Values outside the range go to the nearest end.
    const qint64 at = std::clamp<qint64>(index, 0, target.size());
    target.insert(at, *moving);

    ChannelMove move;
    move.channels = untouched;
    renumber(target, targetCategoryId, move.channels, move.placements);
    // Closes the gap left behind: when the channel at 1 leaves 0, 1, 2, the last one moves to 1.
    if (source != targetCategoryId)
        renumber(sourceList, source, move.channels, move.placements);
    return move;
}

std::optional<CategoryMove> moveCategory(const QList<Category> &categories, const QString &categoryId, qint64 index)
{
    const auto moving =
        std::find_if(categories.cbegin(), categories.cend(), [&](const Category &c) { return c.id() == categoryId; });
    if (moving == categories.cend())
        return std::nullopt;
    QList<Category> order;
    bool skipped = false;
    for (const Category &c : categories) {
        // Drops just the first match, the same entry find_if picked.
        if (!skipped && c.id() == categoryId) {
            skipped = true;
            continue;
        }
        order.append(c);
    }
    order.insert(std::clamp<qint64>(index, 0, order.size()), *moving);

    CategoryMove move;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (order.at(i).position() != i)
            move.positions.append({order.at(i).id(), i});
        move.categories.append(order.at(i).copyWith({.position = i}));
    }
    return move;
}

} // namespace channel_reorder
