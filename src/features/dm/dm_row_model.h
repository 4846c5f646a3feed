#pragma once
// A flat list model over rows that a delegate paints: the delegate and the view read the rows
// themselves through rowAt() and rows(); the model answers only the accessibility text (the row's
// id for tests and screen readers) and, when given, a display text.
#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

template <typename Row> class DmRowModel : public QAbstractListModel
{
public:
    using TextOf = QString (*)(const Row &);

    DmRowModel(TextOf accessibleText, TextOf displayText, QObject *parent)
        : QAbstractListModel(parent), m_accessibleText(accessibleText), m_displayText(displayText)
    {}

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        if (role == Qt::AccessibleTextRole)
            return m_accessibleText(m_rows.at(index.row()));
        if (role == Qt::DisplayRole && m_displayText)
            return m_displayText(m_rows.at(index.row()));
        return {};
    }
    const Row &rowAt(int row) const { return m_rows.at(row); }
    const QList<Row> &rows() const { return m_rows; }

protected:
    // Every row new: the view drops what it held of the old ones.
    void resetRows(QList<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    // When `sameRow` pairs the new rows one to one, in order, with the old ones, they repaint in
    // place; any other change resets the model.
    template <typename SameRow> void updateRows(QList<Row> next, SameRow sameRow)
    {
        bool sameShape = next.size() == m_rows.size();
        for (qsizetype i = 0; sameShape && i < next.size(); ++i)
            sameShape = sameRow(next.at(i), m_rows.at(i));
        if (!sameShape) {
            resetRows(std::move(next));
            return;
        }
        m_rows = std::move(next);
        if (!m_rows.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
    }

private:
    TextOf m_accessibleText;
    TextOf m_displayText;
    QList<Row> m_rows;
};
