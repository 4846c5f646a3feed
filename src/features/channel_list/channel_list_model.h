#pragma once
// The channel list's rows as a list model: one entry per row of channel_rows::buildRows. A new row
// list resets the model only when rows were added, removed or moved; otherwise, and after a change
// of counts alone (refreshCounts), only the rows whose signature changed are announced, so the
// view repaints just those.
#include <QAbstractListModel>

#include "core/channel_list/channel_list_rows.h"

class ChannelListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // Qt::AccessibleTextRole answers "channel-row-<id>" for channel and thread rows.
    enum Roles { KindRole = Qt::UserRole + 1, IdRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const channel_rows::RowList &rows() const { return m_rows; }
    const channel_rows::Row &rowAt(int row) const { return m_rows.rows.at(row); }

    // Takes a freshly built list; the rows whose signature changed, or every row after a reset.
    void setRows(channel_rows::RowList next);
    // The read state's counts or flags changed and nothing else: updates the rows in place; a
    // folded category that now shows or hides a channel has its rows removed and inserted again.
    void refreshCounts(const channel_rows::Input &input);

    // Rows announced changed by the last update; -1 after a reset (for tests and the bench).
    int lastChangedCount() const { return m_lastChanged; }

private:
    void announce(const QList<int> &changed);

    channel_rows::RowList m_rows;
    int m_lastChanged = -1;
};
