/*
 * Changes to heights only lower m_validUpTo, and offsetOf and rowAt bring the prefix sums up to
 * date when they are asked. An entry of m_prefix leaves out its own row's height, so a change at a
 * row keeps the sums up to and including that row's entry.
 */
#include "core/chat/row_heights.h"

#include <algorithm>

void RowHeights::reset(qsizetype count, double height)
{
    m_heights = QList<double>(std::max<qsizetype>(count, 0), height);
    m_prefix.clear();
    m_validUpTo = 0;
}

void RowHeights::assign(QList<double> heights)
{
    m_heights = std::move(heights);
    m_prefix.clear();
    m_validUpTo = 0;
}

void RowHeights::set(qsizetype row, double height)
{
    if (row < 0 || row >= m_heights.size() || m_heights.at(row) == height)
        return;
    m_heights[row] = height;
    m_validUpTo = std::min(m_validUpTo, row);
}

void RowHeights::insert(qsizetype row, const QList<double> &heights)
{
    row = std::clamp<qsizetype>(row, 0, m_heights.size());
    if (heights.isEmpty())
        return;
    m_heights.insert(row, heights.size(), 0);
    std::copy(heights.cbegin(), heights.cend(), m_heights.begin() + row);
    // True when the sums matched the rows before the insertion. Opening the same gap in them keeps
    // the sizes in step, so rebuild can go on from m_validUpTo instead of starting at 0.
    if (m_prefix.size() == m_heights.size() - heights.size() + 1)
        m_prefix.insert(row + 1, heights.size(), 0);
    m_validUpTo = std::min(m_validUpTo, row);
}

void RowHeights::remove(qsizetype row, qsizetype count)
{
    row = std::clamp<qsizetype>(row, 0, m_heights.size());
    count = std::clamp<qsizetype>(count, 0, m_heights.size() - row);
    if (count == 0)
        return;
    m_heights.remove(row, count);
    if (m_prefix.size() == m_heights.size() + count + 1)
        m_prefix.remove(row + 1, count);
    m_validUpTo = std::min(m_validUpTo, row);
}

void RowHeights::rebuild() const
{
    const qsizetype n = m_heights.size();
    if (m_prefix.size() != n + 1) {
        m_prefix.resize(n + 1);
        m_prefix[0] = 0;
        m_validUpTo = 0;
    }
    double *prefix = m_prefix.data();
    const double *heights = m_heights.constData();
    for (qsizetype i = m_validUpTo; i < n; ++i)
        prefix[i + 1] = prefix[i] + heights[i];
    m_validUpTo = n;
}

double RowHeights::offsetOf(qsizetype row) const
{
    row = std::clamp<qsizetype>(row, 0, m_heights.size());
    // The size test matters after reset or assign, when m_prefix is empty and even row 0 has no
    // entry to read.
    if (row > m_validUpTo || m_prefix.size() != m_heights.size() + 1)
        rebuild();
    return m_prefix.at(row);
}

qsizetype RowHeights::rowAt(double offset) const
{
    const qsizetype n = m_heights.size();
    if (n == 0)
        return -1;
    rebuild();
    // The last row whose bottom edge is at or below `offset`.
    const auto it = std::upper_bound(m_prefix.cbegin(), m_prefix.cbegin() + n, offset);
    // With heights 10, 20 and 30 the row starts are 0, 10 and 30: offset 10 gives row 1, a
    // negative offset row 0 and offset 100 row 2.
    return std::clamp<qsizetype>(qsizetype(it - m_prefix.cbegin()) - 1, 0, n - 1);
}
