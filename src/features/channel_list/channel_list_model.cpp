#include "features/channel_list/channel_list_model.h"

int ChannelListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.rows.size());
}

QVariant ChannelListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.rows.size())
        return {};
    const channel_rows::Row &row = m_rows.rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case Qt::AccessibleTextRole:
        if (row.kind == channel_rows::RowKind::channel || row.kind == channel_rows::RowKind::thread)
            return QStringLiteral("channel-row-") + row.id;
        return row.title;
    case KindRole:
        return int(row.kind);
    case IdRole:
        return row.id;
    default:
        return {};
    }
}

void ChannelListModel::setRows(channel_rows::RowList next)
{
    if (next.signature == m_rows.signature && next.rows.size() == m_rows.rows.size()) {
        m_lastChanged = 0;
        return;
    }
    const std::optional<QList<int>> changed = channel_rows::changedRows(m_rows, next);
    if (!changed) {
        beginResetModel();
        m_rows = std::move(next);
        endResetModel();
        m_lastChanged = -1;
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
    m_rows = std::move(next);
    announce(refresh.changed);
}

void ChannelListModel::announce(const QList<int> &changed)
{
    m_lastChanged = int(changed.size());
    for (const int row : changed)
        emit dataChanged(index(row), index(row));
}
