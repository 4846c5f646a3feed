/*
 * Converts scroll offsets to row-based positions and back, and works out the shift that keeps a
 * row in place. The two free functions hold no state. The keeper carries one row from hold to
 * takeCorrection, so hold has to run before the rows change and takeCorrection once the new
 * offsets can be looked up.
 */
#include "core/chat/scroll_anchor.h"

#include <cmath>

std::optional<scroll_anchor::Position> scroll_anchor::positionAt(double offset, const QList<RowPlace> &rows)
{
    const RowPlace *best = nullptr;
    for (const RowPlace &row : rows) {
        if (row.offset <= offset && (!best || row.offset > best->offset))
            best = &row;
    }
    // The offset lies below every row, so the lowest one is taken and intoRow turns negative:
    // offset 5 with that row at 20 gives -15.
    if (!best) {
        for (const RowPlace &row : rows) {
            if (!best || row.offset < best->offset)
                best = &row;
        }
    }
    if (!best)
        return std::nullopt;
    return Position{best->id, offset - best->offset};
}

std::optional<double> scroll_anchor::offsetFor(const Position &position, const OffsetOf &offsetOf)
{
    const std::optional<double> at = offsetOf(position.id);
    if (!at)
        return std::nullopt;
    return *at + position.intoRow;
}

void ScrollAnchorKeeper::hold(double position, const QList<scroll_anchor::RowPlace> &rows)
{
    const scroll_anchor::RowPlace *best = nullptr;
    for (const auto &row : rows) {
        if (!best || std::abs(row.offset - position) < std::abs(best->offset - position))
            best = &row;
    }
    if (best)
        m_anchor = *best;
}

std::optional<double> ScrollAnchorKeeper::takeCorrection(const scroll_anchor::OffsetOf &offsetOf)
{
    const std::optional<scroll_anchor::RowPlace> anchor = std::exchange(m_anchor, std::nullopt);
    if (!anchor)
        return std::nullopt;
    const std::optional<double> now = offsetOf(anchor->id);
    if (!now)
        return std::nullopt;
    const double moved = *now - anchor->offset;
    if (moved == 0)
        return std::nullopt;
    return moved;
}
