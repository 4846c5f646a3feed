/*
 * Places tiles of given width-to-height ratios in equal columns, then picks those near the
 * viewport from the finished rectangles.
 */
#include "core/composer/gif_masonry.h"

#include <algorithm>
#include <cmath>

namespace masonry {

double ratioOf(int width, int height)
{
    const double w = std::max(width, 1);
    const double h = std::max(height, 1);
    return std::clamp(w / h, kMinRatio, kMaxRatio);
}

MasonryLayout layout(const QList<double> &ratios, double width)
{
    MasonryLayout out;
    // Written as a negation so that NaN is refused along with zero and negative widths.
    if (!(width > 0))
        return out;
    // The added gap makes up for the last column having none after it: 556 px gives 564 / 188 = 3
    // columns of 180 px.
    const int columns =
        std::clamp(int(std::floor((width + kGap) / (kMinColumnWidth + kGap))), kMinColumns, kMaxColumns);
    const double columnWidth = (width - (columns - 1) * kGap) / columns;
    out.columns = columns;
    out.columnWidth = columnWidth;
    QList<double> heights(columns, 0.0);
    out.tiles.reserve(ratios.size());
    for (double ratio : ratios) {
        int chosen = 0;
        for (int c = 1; c < columns; ++c) {
            // The half pixel of tolerance keeps near-equal columns filling from the left despite
            // rounding differences.
            if (heights[c] < heights[chosen] - 0.5)
                chosen = c;
        }
        // Zero, negative and NaN ratios become squares, which also avoids a division by zero.
        if (!(ratio > 0))
            ratio = 1;
        const double tileHeight = columnWidth / ratio;
        const double top = heights[chosen] == 0 ? 0 : heights[chosen] + kGap;
        out.tiles.append(QRectF(chosen * (columnWidth + kGap), top, columnWidth, tileHeight));
        heights[chosen] = top + tileHeight;
    }
    out.height = *std::max_element(heights.cbegin(), heights.cend());
    return out;
}

QList<int> tilesInBand(const MasonryLayout &layout, double offset, double band)
{
    QList<int> out;
    const double from = offset - band;
    const double to = offset + 2 * band;
    for (int i = 0; i < layout.tiles.size(); ++i) {
        const QRectF &r = layout.tiles[i];
        if (r.bottom() >= from && r.top() <= to)
            out.append(i);
    }
    return out;
}

} // namespace masonry
