#pragma once
// Keeping the rows on screen still while the list changes under them. The list is reversed:
// offsets grow upwards from the newest message (offset 0). Before a change the view holds the row
// nearest to its scroll offset; after the change it asks how far that row moved and shifts its
// scroll offset by exactly that much, so prepends, arrivals and late height fixes move nothing.
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace scroll_anchor {

// A laid-out row: its message id and the offset of its near edge from the newest end, in pixels.
struct RowPlace
{
    QString id;
    double offset = 0;
};

// Where a row is now; none when it is not laid out (or gone).
using OffsetOf = std::function<std::optional<double>(const QString &id)>;

// The scroll position as a message and a distance into its row, which survives any change of the
// rows around it.
struct Position
{
    QString id;
    double intoRow = 0;
    friend bool operator==(const Position &, const Position &) = default;
};

// The position of scroll offset `offset`: the last row (in offset order) that starts at or below
// it, else the first row; none without rows.
std::optional<Position> positionAt(double offset, const QList<RowPlace> &rows);
// The scroll offset that shows `position` again; none when its row is not laid out.
std::optional<double> offsetFor(const Position &position, const OffsetOf &offsetOf);

} // namespace scroll_anchor

class ScrollAnchorKeeper
{
public:
    // Remembers the row nearest to `position` (ties: the one listed first). Rows without an
    // offset are not listed; with no rows at all an anchor held earlier and not taken stays.
    void hold(double position, const QList<scroll_anchor::RowPlace> &rows);
    // How far the held row moved (its offset now minus then), once: the anchor is forgotten in
    // any case. None without an anchor, when the row is no longer laid out or did not move.
    std::optional<double> takeCorrection(const scroll_anchor::OffsetOf &offsetOf);
    void clear() { m_anchor.reset(); }
    // The held row's message took another id in place: the anchor follows it.
    void rename(const QString &from, const QString &to)
    {
        if (m_anchor && m_anchor->id == from)
            m_anchor->id = to;
    }
    bool isHolding() const { return m_anchor.has_value(); }
    std::optional<QString> anchorId() const { return m_anchor ? std::optional(m_anchor->id) : std::nullopt; }

private:
    std::optional<scroll_anchor::RowPlace> m_anchor;
};
