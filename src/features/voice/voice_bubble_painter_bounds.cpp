// Where the bubble chart's frames change: the boxes of what the last frame drew, kept, and the
// region a new frame of the chart as it is now must paint again.
#include <QHashFunctions>

#include <algorithm>
#include <cmath>

#include "core/voice_view/bubble_transform.h"
#include "features/voice/voice_bubble_chart.h"
#include "features/voice/voice_bubble_painter.h"

namespace {

// The region is gathered in tiles of this many points: a frame's hundreds of spark boxes make
// a region of a few rows of runs.
constexpr int kDirtyTile = 32;
// Around every box, for antialiased edges and the rounding of pictures to whole pixels.
constexpr double kDirtyMargin = 3;

// A grid of flags over the chart that mark() fills and region() reads out. Overlapping boxes set
// the same flags, so piling up more of them does not make the region more complex.
class DirtyTiles
{
public:
    // Both counts round up so a partial tile at the right or bottom edge gets its own flag: a
    // width of 100 gives (100 + 31) / 32 = 4 columns.
    explicit DirtyTiles(QSize size)
        : m_cols((size.width() + kDirtyTile - 1) / kDirtyTile), m_rows((size.height() + kDirtyTile - 1) / kDirtyTile),
          m_size(size), m_marked(std::size_t(std::max(0, m_cols * m_rows)), false)
    {}
    void mark(const QRectF &box)
    {
        // Tested before the margin is added, which would give an empty box an area.
        if (box.isEmpty())
            return;
        const QRectF grown = box.adjusted(-kDirtyMargin, -kDirtyMargin, kDirtyMargin, kDirtyMargin);
        // The indices are clamped to the grid, so a box wholly outside gives an empty range and
        // marks nothing. A box from 30 to 40 grows to 27 to 43 and marks tiles 0 and 1.
        const int left = std::max(0, int(std::floor(grown.left() / kDirtyTile)));
        const int top = std::max(0, int(std::floor(grown.top() / kDirtyTile)));
        const int right = std::min(m_cols - 1, int(std::floor(grown.right() / kDirtyTile)));
        const int bottom = std::min(m_rows - 1, int(std::floor(grown.bottom() / kDirtyTile)));
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                m_marked[std::size_t(y * m_cols + x)] = true;
    }
    QRegion region() const
    {
        QList<QRect> runs;
        for (int y = 0; y < m_rows; ++y)
            for (int x = 0; x < m_cols;) {
                if (!m_marked[std::size_t(y * m_cols + x)]) {
                    ++x;
                    continue;
                }
                const int from = x;
                // Takes the whole run, since setRects() needs rectangles sorted by row and then
                // column, with none overlapping or touching sideways.
                while (x < m_cols && m_marked[std::size_t(y * m_cols + x)])
                    ++x;
                // Edge tiles may reach past the chart, so they are cut to it. A row is cut to one
                // height throughout, which setRects() also needs.
                runs.append(QRect(from * kDirtyTile, y * kDirtyTile, (x - from) * kDirtyTile, kDirtyTile)
                                .intersected(QRect(QPoint(0, 0), m_size)));
            }
        QRegion out;
        out.setRects(runs.constData(), int(runs.size()));
        return out;
    }

private:
    int m_cols, m_rows;
    QSize m_size;
    std::vector<bool> m_marked;
};

std::size_t lookOf(const BubbleMember &m, const std::optional<QString> &weapon)
{
    std::size_t seed = qHashMulti(0, m.userId, m.name, m.avatarUrl.value_or(QString()), m.hatId.value_or(QString()),
                                  weapon.value_or(QString()));
    // The last three bits tell an absent value from an empty one, which hash alike above. The
    // audio level counts only as over or under the threshold; its strength is compared through
    // `energy`.
    const int flags = (m.micOff ? 1 : 0) | (m.camera ? 2 : 0) | (m.sharing ? 4 : 0) |
                      (m.speaking || m.audioLevel > 0.01 ? 8 : 0) | (m.avatarUrl ? 16 : 0) | (m.hatId ? 32 : 0) |
                      (weapon ? 64 : 0);
    return qHashMulti(seed, flags);
}

} // namespace

VoiceBubblePainter::Drawn VoiceBubblePainter::drawnOf(const voice_view::BubbleChart &chart, const BubbleMember &m)
{
    Drawn d;
    const QString &id = m.identity;
    d.radius = chart.radiusFor(id);
    d.center = chart.positionOf(id).value_or(chart.center());
    d.energy = chart.energyOf(id);
    const voice_view::BubbleAttack *a = chart.attackOf(id);
    d.swinging = a && chart.weaponGeom(*a).has_value();
    const auto transform = voice_view::bubbleTransform(chart, id);
    d.placed = transform ? transform->at(d.center) : QTransform::fromTranslate(d.center.x(), d.center.y());
    // A swung weapon is left out of the look because effectBoxes() covers it.
    d.look = lookOf(m, d.swinging ? std::nullopt : chart.weaponOf(id));
    const double r = d.radius;
    // The body's box as its picture was last made (scaled to this radius), else a generous one.
    QRectF local(-3 * r, -3 * r, 6 * r, 6 * r);
    if (const auto it = m_avatars.find(id); it != m_avatars.end()) {
        const Avatar &avatar = it->second.held[d.swinging ? 0 : 1];
        if (avatar.radius > 0 && m_dpr > 0) {
            // Scales the kept picture from the radius it was made at, with 5% to spare: made at 40
            // and drawn at 44, k is 44 / 40 * 1.05 = 1.155.
            const double k = r / avatar.radius * 1.05;
            local = QRectF(-avatar.origin * k, QSizeF(avatar.body.size()) / m_dpr * k);
        }
    }
    // Joined before mapRect() so the glow follows the bubble's placement. Radius 40 at energy 1
    // reaches 64 points from the centre.
    if (m.speaking || m.audioLevel > 0.01) {
        const double glow = r + 11 * d.energy + 9 + 4;
        local |= QRectF(-glow, -glow, 2 * glow, 2 * glow);
    }
    d.box = d.placed.mapRect(local);
    // The label under the bubble, unmoved by its placement.
    double labelWidth = 96 + 40, labelHeight = 24;
    if (const auto it = m_labels.find(id); it != m_labels.end() && !it->second.art.isNull()) {
        labelWidth = it->second.art.width() / it->second.art.devicePixelRatio();
        labelHeight = it->second.art.height() / it->second.art.devicePixelRatio();
    }
    d.box |= QRectF(d.center.x() - labelWidth / 2 - 1, d.center.y() + r + 1, labelWidth + 2, labelHeight + 2);
    return d;
}

void VoiceBubblePainter::noteDrawn(QSize size, const voice_view::BubbleChart &chart, const QList<BubbleMember> &members,
                                   bool shook)
{
    // Starting empty drops members who have left, so they are marked as gone only once.
    m_drawn.clear();
    for (const BubbleMember &m : members)
        m_drawn.insert_or_assign(m.identity, drawnOf(chart, m));
    m_effectBoxes.clear();
    effectBoxes(size, chart, m_effectBoxes);
    m_drawnSize = size;
    m_shook = shook;
    m_drawnValid = true;
}

QRegion VoiceBubblePainter::changedSince(QSize size, const voice_view::BubbleChart &chart,
                                         const QList<BubbleMember> &members)
{
    const QRect all(QPoint(0, 0), size);
    const bool shaking = chart.shakeLeft() > 0 && !chart.reducedMotion();
    // A frame after a shaken one is also painted whole, because what it replaces was drawn
    // displaced.
    if (!m_drawnValid || size != m_drawnSize || m_shook || shaking)
        return all;
    DirtyTiles tiles(size);
    QSet<QString> here;
    for (const BubbleMember &m : members) {
        here.insert(m.identity);
        const Drawn now = drawnOf(chart, m);
        const auto was = m_drawn.find(m.identity);
        if (was == m_drawn.end()) {
            tiles.mark(now.box);
        } else if (!was->second.sameAs(now)) {
            // The old box clears what was there and the new one shows what is there now.
            tiles.mark(was->second.box);
            tiles.mark(now.box);
        }
    }
    for (const auto &[id, was] : m_drawn)
        if (!here.contains(id))
            tiles.mark(was.box);
    // Effects are not compared: their old and new boxes are marked every time.
    for (const QRectF &box : m_effectBoxes)
        tiles.mark(box);
    m_scratchBoxes.clear();
    // Gathered apart from m_effectBoxes, which must keep describing the last frame until
    // noteDrawn() replaces it.
    effectBoxes(size, chart, m_scratchBoxes);
    for (const QRectF &box : m_scratchBoxes)
        tiles.mark(box);
    return tiles.region();
}
