/*
 * Holds the rows the list paints and turns every new set of them into model notices. A full list
 * comes in through setRows and a change of counts through refreshCounts; both store the new rows
 * before announcing the changed ones, so a repaint reads the new data.
 */
#include "features/channel_list/channel_list_model.h"

QString ChannelListModel::accessibleTextAt(int row) const
{
    const channel_rows::Row &r = m_rows.rows.at(row);
    if (r.kind == channel_rows::RowKind::channel || r.kind == channel_rows::RowKind::thread)
        return QStringLiteral("channel-row-") + r.id;
    return r.title;
}

QVariant ChannelListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.rows.size())
        return {};
    const channel_rows::Row &row = m_rows.rows.at(index.row());
    switch (role) {
    case KindRole:
        return int(row.kind);
    case IdRole:
        return row.id;
    default:
        return ListModel::data(index, role);
    }
}

void ChannelListModel::setRows(channel_rows::RowList next)
{
    if (next.signature == m_rows.signature && next.rows.size() == m_rows.rows.size()) {
        unchanged();
        return;
    }
    // No value means the two lists can't be matched row for row, which leaves only a reset.
    const std::optional<QList<int>> changed = channel_rows::changedRows(m_rows, next);
    if (!changed) {
        resetWith([&] { m_rows = std::move(next); });
        return;
    }
    m_rows = std::move(next);
    announce(*changed);
}

void ChannelListModel::refreshCounts(const channel_rows::Input &input)
{
    channel_rows::RowList next = m_rows;
    const channel_rows::CountRefresh refresh = channel_rows::refreshCountsAndSections(next, input);
    // Splices come last first; a splice's rows in the final list stand behind the lower ones'.
    for (qsizetype k = 0; k < refresh.splices.size(); ++k) {
        // s.first counts in the list as it stands now, with the lower splices still to come. If
        // those insert 3 rows and remove 1, shift is 2, and a splice at 10 copies its rows from 12
        // in next.
        const channel_rows::Splice &s = refresh.splices.at(k);
        int shift = 0;
        for (qsizetype lower = k + 1; lower < refresh.splices.size(); ++lower)
            shift += refresh.splices.at(lower).inserted - refresh.splices.at(lower).removed;
        if (s.removed > 0) {
            beginRemoveRows({}, s.first, s.first + s.removed - 1);
            m_rows.rows.remove(s.first, s.removed);
            endRemoveRows();
        }
        if (s.inserted > 0) {
            beginInsertRows({}, s.first, s.first + s.inserted - 1);
            const QList<channel_rows::Row> fresh = next.rows.mid(s.first + shift, s.inserted);
            m_rows.rows.insert(s.first, fresh.size(), channel_rows::Row());
            std::copy(fresh.cbegin(), fresh.cend(), m_rows.rows.begin() + s.first);
            endInsertRows();
        }
    }
    // The splices brought the row count into line; this brings in the new contents of the rows
    // that stayed.
    m_rows = std::move(next);
    announce(refresh.changed);
}
