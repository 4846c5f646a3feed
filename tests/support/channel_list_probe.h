#pragma once
// Widget tests of windows that hold the painted channel list: whether a channel's row is shown or
// selected, and a click on it, by its accessible id "channel-row-<id>".
#include <QAbstractItemView>
#include <QTest>
#include <QWidget>

#include "features/channel_list/channel_list_model.h"
#include "features/channel_list/channel_list_view.h"

namespace testsupport {

inline ChannelListView *channelListIn(const QWidget *root)
{
    return root ? root->findChild<ChannelListView *>() : nullptr;
}

inline const channel_rows::Row *channelRowIn(const QWidget *root, const QString &channelId)
{
    const ChannelListView *list = channelListIn(root);
    if (!list)
        return nullptr;
    const channel_rows::RowList &rows = list->model().rows();
    int at = rows.indexOf(channel_rows::RowKind::channel, channelId);
    if (at < 0)
        at = rows.indexOf(channel_rows::RowKind::thread, channelId);
    return at < 0 ? nullptr : &rows.rows.at(at);
}

inline bool hasChannelRow(const QWidget *root, const QString &channelId)
{
    return channelRowIn(root, channelId) != nullptr;
}

inline bool channelRowSelected(const QWidget *root, const QString &channelId)
{
    const channel_rows::Row *row = channelRowIn(root, channelId);
    return row && row->selected;
}

// Scrolls the row into view and clicks its middle; false when the row is not shown.
inline bool clickChannelRow(const QWidget *root, const QString &channelId)
{
    ChannelListView *list = channelListIn(root);
    if (!list || !hasChannelRow(root, channelId))
        return false;
    const QString id = QStringLiteral("channel-row-") + channelId;
    const int row = list->shownRows().indexOf(id);
    list->rowsView()->scrollTo(list->rowsView()->model()->index(row, 0));
    const std::optional<QRect> box = list->rowRect(id);
    if (!box)
        return false;
    QTest::mouseClick(list->rowsView()->viewport(), Qt::LeftButton, {}, box->center());
    return true;
}

} // namespace testsupport
