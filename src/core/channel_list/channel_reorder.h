#pragma once
// The order that results when one channel or one category is moved, and the smallest set of saves
// that brings the server in line with it. Pure: the inputs are never changed, nothing is sent.
//
// Positions form one 0-based sequence per category (text and voice channels share it), one for
// the channels outside every category, and one for the categories. Neither function sorts: the
// input order decides, also between entries with equal stored positions. Every category a channel
// move touches is renumbered 0..n-1, so stored gaps and repeats give a placement for each channel
// whose stored value differs, even one that did not visibly move.
#include <QList>
#include <QString>

#include <optional>

#include "core/models/category.h"
#include "core/models/channel.h"

namespace channel_reorder {

struct ChannelPlacement
{
    QString id;
    std::optional<QString> categoryId; // none: outside every category (saved as "")
    qint64 position = 0;
    friend bool operator==(const ChannelPlacement &, const ChannelPlacement &) = default;
};

struct ChannelMove
{
    QList<Channel> channels;            // the whole new channel list of the server
    QList<ChannelPlacement> placements; // target category top to bottom, then the source category
};

struct CategoryPosition
{
    QString id;
    qint64 position = 0;
    friend bool operator==(const CategoryPosition &, const CategoryPosition &) = default;
};

struct CategoryMove
{
    QList<Category> categories;
    QList<CategoryPosition> positions;
};

// Moves `channelId` into `targetCategoryId` at `index` among that category's other channels
// (clamped to 0..count). None when the id is not in the list.
std::optional<ChannelMove> moveChannel(const QList<Channel> &channels, const QString &channelId,
                                       const std::optional<QString> &targetCategoryId, qint64 index);

// Moves `categoryId` to `index` among the other categories (clamped). None when the id is not in
// the list. Every category is renumbered.
std::optional<CategoryMove> moveCategory(const QList<Category> &categories, const QString &categoryId, qint64 index);

} // namespace channel_reorder
