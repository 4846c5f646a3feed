#pragma once
// The model side of a painted list: flat rows that a delegate paints itself. The delegate and the
// view read the rows through the model's own accessors; data() answers only the accessibility text
// (a row's id for tests and screen readers) and a display text. Changes are announced by row:
// announce() names the rows whose look changed, so the view repaints just those.
#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace painted_list {

class ListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : rowTotal(); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowTotal())
            return {};
        if (role == Qt::AccessibleTextRole)
            return accessibleTextAt(index.row());
        if (role == Qt::DisplayRole)
            return displayTextAt(index.row());
        return {};
    }

    // Rows announced changed by the last update; -1 after a reset (for tests and benchmarks).
    int lastChangedCount() const { return m_lastChanged; }

protected:
    virtual int rowTotal() const = 0;
    virtual QString accessibleTextAt(int row) const = 0;
    virtual QVariant displayTextAt(int) const { return {}; }

    // Each listed row repaints (in the order given).
    void announce(const QList<int> &changed)
    {
        m_lastChanged = int(changed.size());
        for (const int row : changed)
            Q_EMIT dataChanged(index(row), index(row));
    }
    // Every row from `first` to `last` repaints.
    void announceRange(int first, int last)
    {
        m_lastChanged = last - first + 1;
        if (last >= first)
            Q_EMIT dataChanged(index(first), index(last));
    }
    // `swap` replaces every row; the view drops what it held of the old ones.
    template <typename Swap> void resetWith(Swap swap)
    {
        beginResetModel();
        swap();
        endResetModel();
        m_lastChanged = -1;
    }
    void unchanged() { m_lastChanged = 0; }

private:
    int m_lastChanged = -1;
};

// A painted list over a plain list of rows.
template <typename Row> class RowModel : public ListModel
{
public:
    using TextOf = QString (*)(const Row &);

    RowModel(TextOf accessibleText, TextOf displayText, QObject *parent)
        : ListModel(parent), m_accessibleText(accessibleText), m_displayText(displayText)
    {}

    const Row &rowAt(int row) const { return m_rows.at(row); }
    const QList<Row> &rows() const { return m_rows; }

protected:
    int rowTotal() const override { return int(m_rows.size()); }
    QString accessibleTextAt(int row) const override { return m_accessibleText(m_rows.at(row)); }
    QVariant displayTextAt(int row) const override
    {
        return m_displayText ? QVariant(m_displayText(m_rows.at(row))) : QVariant();
    }

    // Every row new.
    void resetRows(QList<Row> rows)
    {
        resetWith([&] { m_rows = std::move(rows); });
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
        announceRange(0, int(m_rows.size()) - 1);
    }

private:
    TextOf m_accessibleText;
    TextOf m_displayText;
    QList<Row> m_rows;
};

} // namespace painted_list
