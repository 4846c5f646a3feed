#pragma once
// The GIF picker's masonry: columns of equal width, each GIF at its own shape, every GIF going to
// the shortest column; and which tiles lie near enough to the visible part to be built.
#include <QList>
#include <QRectF>

struct MasonryLayout
{
    QList<QRectF> tiles; // in input order
    double height = 0;
    int columns = 0;
    double columnWidth = 0;
};

namespace masonry {

constexpr double kGap = 8;              // px between columns and between tiles of a column
constexpr double kMinColumnWidth = 180; // px, unless two columns do not fit
constexpr int kMinColumns = 2;
constexpr int kMaxColumns = 6;
constexpr double kMinRatio = 0.4;
constexpr double kMaxRatio = 3.0;
constexpr double kSidePadding = 12; // px left and right of the grid

// Width over height, clamped to 0.4 .. 3; a side below 1 counts as 1.
double ratioOf(int width, int height);
// Tiles for `ratios` in `width` px; empty for a width of 0 or less.
MasonryLayout layout(const QList<double> &ratios, double width);
// Indexes of the tiles whose bottom is not above offset - band and whose top is not below
// offset + 2 * band: one viewport above the visible part and two below.
QList<int> tilesInBand(const MasonryLayout &layout, double offset, double band);

} // namespace masonry
