#pragma once
// Where the rows of a reversed message list lie: row 0 is the newest message at the bottom and a
// row's offset is the sum of the heights of the rows below it. Heights are known per row (measured
// or estimated); the prefix sums are rebuilt lazily from the lowest changed row, so a height fix
// far up the list costs nothing until something above it is asked for, and lookups by offset are
// a binary search.
#include <QList>

class RowHeights
{
public:
    // `count` rows, all `height` high.
    void reset(qsizetype count, double height);
    // Replaces every height at once (the model changed under the list).
    void assign(QList<double> heights);
    void set(qsizetype row, double height);
    // Rows come in before `row` (row 0: below the newest) or go; the sums below them stay.
    void insert(qsizetype row, const QList<double> &heights);
    void remove(qsizetype row, qsizetype count);

    qsizetype count() const { return m_heights.size(); }
    double height(qsizetype row) const { return m_heights.at(row); }
    // The offset of the near (bottom) edge of `row`: the sum of the heights of rows 0..row-1.
    // `row` may be count(), giving the total.
    double offsetOf(qsizetype row) const;
    double total() const { return offsetOf(m_heights.size()); }
    // The row covering `offset` (its bottom edge at or below it and its top above it), clamped to
    // the first and last rows; -1 without rows.
    qsizetype rowAt(double offset) const;

private:
    void rebuild() const;

    QList<double> m_heights;
    mutable QList<double> m_prefix;    // m_prefix[i] = sum of heights 0..i-1, size count()+1
    mutable qsizetype m_validUpTo = 0; // m_prefix[0..m_validUpTo] are correct
};
