#pragma once
// The channel list's rows as a list model: one entry per row of channel_rows::buildRows. A new row
// list resets the model only when rows were added, removed or moved; otherwise, and after a change
// of counts alone (refreshCounts), only the rows whose signature changed are announced, so the
// view repaints just those.

#include "core/channel_list/channel_list_rows.h"
#include "kit/controls/painted_list/painted_list_model.h"

class ChannelListModel : public painted_list::ListModel
{
    Q_OBJECT
public:
    // Qt::AccessibleTextRole answers "channel-row-<id>" for channel and thread rows.
    enum Roles { KindRole = Qt::UserRole + 1, IdRole };

    using ListModel::ListModel;

    QVariant data(const QModelIndex &index, int role) const override;

    const channel_rows::RowList &rows() const { return m_rows; }
    const channel_rows::Row &rowAt(int row) const { return m_rows.rows.at(row); }

    // Takes a freshly built list; the rows whose signature changed, or every row after a reset.
    void setRows(channel_rows::RowList next);
    // The read state's counts or flags changed and nothing else: updates the rows in place; a
    // folded category that now shows or hides a channel has its rows removed and inserted again.
    void refreshCounts(const channel_rows::Input &input);

protected:
    int rowTotal() const override { return int(m_rows.rows.size()); }
    QString accessibleTextAt(int row) const override;
    QVariant displayTextAt(int row) const override { return m_rows.rows.at(row).title; }

private:
    channel_rows::RowList m_rows;
};
