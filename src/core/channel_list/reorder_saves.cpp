/*
 * Turns a computed reorder into one service call per channel or category and reduces the answers
 * to a single bool. Both functions first collect the tasks, then let allAnswered() wait for them;
 * an empty list gives true.
 */
#include "core/channel_list/reorder_saves.h"

#include <vector>

#include "core/services/community/channel_service.h"

namespace channel_reorder {

namespace {

// Whether every save was answered (they run in parallel; awaited in turn).
template <typename T> QCoro::Task<bool> allAnswered(std::vector<QCoro::Task<std::optional<T>>> saves)
{
    bool saved = true;
    for (auto &save : saves) {
        // Awaited before the result is combined, so a missing answer does not end the loop and the
        // remaining saves are still waited for.
        const std::optional<T> answer = co_await std::move(save);
        saved = saved && answer.has_value();
    }
    co_return saved;
}

} // namespace

QCoro::Task<bool> savePlacements(ChannelService &channels, CommunityTarget target, QList<ChannelPlacement> placements)
{
    std::vector<QCoro::Task<std::optional<Channel>>> saves;
    for (const ChannelPlacement &p : placements) {
        ChannelUpdate update;
        // An empty id is sent for a channel outside every category, so that the update states the
        // move out of its old one.
        update.categoryId = p.categoryId.value_or(QString());
        update.position = p.position;
        saves.push_back(channels.updateChannel(target, p.id, update));
    }
    co_return co_await allAnswered(std::move(saves));
}

QCoro::Task<bool> savePositions(ChannelService &channels, CommunityTarget target, QList<CategoryPosition> positions)
{
    std::vector<QCoro::Task<std::optional<Category>>> saves;
    for (const CategoryPosition &p : positions)
        saves.push_back(channels.updateCategory(target, p.id, std::nullopt, p.position));
    co_return co_await allAnswered(std::move(saves));
}

} // namespace channel_reorder
