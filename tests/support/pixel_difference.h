#pragma once
// How far two pictures of one scene are apart: the share of pixels that differ by more than
// `tolerance` in a channel, and the largest difference; `marks`, when given, gets those pixels in
// white on black.
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace testsupport {

inline std::pair<double, int> pixelDifference(const QImage &a, const QImage &b, int tolerance, QImage *marks = nullptr)
{
    if (marks) {
        *marks = QImage(a.size(), QImage::Format_RGB32);
        marks->fill(Qt::black);
    }
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    long off = 0;
    int most = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
            most = std::max(most, d);
            off += d > tolerance ? 1 : 0;
            if (marks && d > tolerance)
                marks->setPixel(col, row, 0xFFFFFFFF);
        }
    }
    return {double(off) / double(x.width() * x.height()), most};
}

} // namespace testsupport
