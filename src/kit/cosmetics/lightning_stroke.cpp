/*
 * Draws lightning strokes in three layers, and holds the banded painting and blur helpers they
 * use. A stroke that has finished growing is looked up by pictureFor(), rendered and blurred on a
 * miss, and laid on with layBanded(); one still growing is stroked directly and does not touch the
 * cache. The caller's opacity, render hints and pen are put back after painting.
 */
#include "kit/cosmetics/lightning_stroke.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/cosmetics/lightning.h"

namespace cosmetics {

namespace {

// One pass of a box blur of radius r along rows (horizontal) or columns, premultiplied ARGB.
void boxPass(QImage &image, int r, bool horizontal)
{
    if (r <= 0)
        return;
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const int window = 2 * r + 1;
    // A copy of the row or column: the result overwrites the image in place while the running sum
    // still needs the old values.
    std::vector<quint32> line(static_cast<size_t>(length));
    auto *bits = reinterpret_cast<quint32 *>(image.bits());
    // In pixels, not bytes, and taken from the image because a row may be padded beyond its width.
    const qsizetype stride = image.bytesPerLine() / 4;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> quint32 & { return horizontal ? bits[l * stride + i] : bits[i * stride + l]; };
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = at(i);
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            // Pixels outside count as transparent but the divisor stays the full window, so the
            // blur fades out at the edges. With r = 1, a channel of 0 90 0 becomes 30 30 30, and
            // 90 0 0 becomes 30 30 0.
            if (i < 0 || i >= length)
                return;
            const quint32 v = line[size_t(i)];
            for (int c = 0; c < 4; ++c)
                sum[c] += sign * int((v >> (8 * c)) & 0xff);
        };
        // Starts with the window around pixel 0.
        for (int i = -r; i <= r; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            quint32 out = 0;
            for (int c = 0; c < 4; ++c)
                out |= quint32(std::min(255, sum[c] / window)) << (8 * c);
            at(i) = out;
            // Slides the window by one pixel: one value leaves and one enters, so the cost per
            // pixel does not grow with r.
            add(i - r, -1);
            add(i + r + 1, 1);
        }
    }
}

QRectF boundsOf(const QList<QPointF> &points)
{
    return QPolygonF(points).boundingRect();
}

} // namespace

void layBanded(QPainter &painter, const QRectF &target, const QImage &image, const QRectF &source)
{
    // Also keeps perRow from dividing by a zero height.
    if (target.isEmpty() || source.isEmpty())
        return;
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    // With antialiasing, bands that meet inside a device row would each cover it partly and leave
    // a visible seam.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The band's height in the painter's units: the device rows it covers stay under the limit.
    const double scaleY = std::max(1e-6, std::abs(painter.transform().m22()));
    // At a scale of 2 a band is 44 units high, so a target of 100 units is laid in bands of 44, 44
    // and 12. The lower limit on the scale avoids a division by zero when m22 is 0, as under a
    // quarter turn.
    const double band = kPaintBand / scaleY;
    const double perRow = source.height() / target.height();
    for (double top = target.top(); top < target.bottom(); top += band) {
        const double h = std::min(band, target.bottom() - top);
        const QRectF t(target.left(), top, target.width(), h);
        // Each band reads the matching strip of the source: for a source half as high as the
        // target, the band 44 units down starts 22 rows down.
        const QRectF s(source.left(), source.top() + (top - target.top()) * perRow, source.width(), h * perRow);
        painter.drawImage(t, image, s);
    }
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

void fillBanded(QPainter &painter, const QRectF &box, const QColor &color)
{
    const double scaleY = std::max(1e-6, std::abs(painter.transform().m22()));
    const double band = kPaintBand / scaleY;
    // The last band is cut at the bottom of the box: 200 rows at scale 1 go as 88, 88 and 24.
    for (double top = box.top(); top < box.bottom(); top += band)
        painter.fillRect(QRectF(box.left(), top, box.width(), std::min(band, box.bottom() - top)), color);
}

void blurImage(QImage &image, double sigma)
{
    // The sharp core comes here with sigma 0 and is left as it is.
    if (sigma <= 0.3 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes of width w have the variance of a Gaussian of sigma when w^2 = 4 sigma^2 + 1.
    const int r = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(image, r, true);
        boxPass(image, r, false);
    }
}

// The reference points into the cache, so it is good only until the next call, which may insert or
// clear.
const LightningStrokes::Picture &LightningStrokes::pictureFor(quint64 key, const QList<QPointF> &points,
                                                              const LightningColors &colors, double width)
{
    // The width is kept in thousandths, so 1.2 becomes 1200 and tiny rounding differences find the
    // same picture. The points are not part of the key.
    const Key k{key, int(std::lround(width * 1000)), colors.glow.rgba(), colors.mid.rgba(), colors.core.rgba()};
    if (auto it = m_pictures.constFind(k); it != m_pictures.cend())
        return *it;
    // The whole cache is dropped when full, before the new picture goes in; strokes still in use
    // are made again at their next paint.
    if (m_pictures.size() >= kMaxPictures)
        m_pictures.clear();

    const QRectF bounds = boundsOf(points);
    auto layer = [&](double strokeWidth, double sigma, const QColor &color) {
        Layer out;
        // A soft picture is kept at a lower resolution (a pixel per 1.5 sigma at most) and scaled
        // up when drawn; the sharp core at full resolution.
        out.scale = std::clamp(sigma / 1.5, 1.0, 6.0);
        // For the glow at width 1: 11 + 42 + 2 = 55 px on each side.
        const double margin = strokeWidth / 2 + 3 * sigma + 2;
        out.box = bounds.adjusted(-margin, -margin, margin, margin);
        const QSize size(std::max(1, int(std::ceil(out.box.width() / out.scale))),
                         std::max(1, int(std::ceil(out.box.height() / out.scale))));
        out.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        out.image.fill(Qt::transparent);
        QPainter p(&out.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(1 / out.scale, 1 / out.scale);
        p.translate(-out.box.topLeft());
        QColor opaque = color;
        opaque.setAlphaF(sigma > 0 ? 1 : color.alphaF()); // the core keeps its colour's own alpha
        p.setPen(QPen(opaque, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF(points));
        p.end();
        // Sigma is in drawn pixels and the picture is smaller: 14 / 6 = 2.33 of its own pixels for
        // that glow.
        blurImage(out.image, sigma / out.scale);
        return out;
    };
    Picture picture;
    picture.glow = layer(kGlowWidth * width, 14 * std::sqrt(width), colors.glow);
    picture.mid = layer(kMidWidth * width, kMidSigma, colors.mid);
    picture.core = layer(kCoreWidth * width, 0, colors.core);
    return *m_pictures.insert(k, std::move(picture));
}

void LightningStrokes::paint(QPainter &painter, quint64 key, const QList<QPointF> &points,
                             const LightningColors &colors, double alpha, double progress, double width)
{
    if (alpha <= 0 || progress <= 0 || points.size() < 2)
        return;
    // setOpacity() replaces the painter's opacity instead of multiplying it, so the caller's value
    // is kept and multiplied in for each layer. At 0.5 with alpha 1 the glow is laid on at 0.225.
    const double before = painter.opacity();
    if (progress < 1) {
        // Still growing (a few frames): the soft layers as plain wide strokes of the part drawn so
        // far, fainter for want of a blur; a cut of the blurred pictures would show its edges.
        const QPainterPath part = lightningPath(points, progress);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        auto soft = [&](const QColor &color, double strokeWidth, double opacity) {
            QColor ink = color;
            ink.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
            painter.setPen(QPen(ink, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(part);
        };
        // At alpha 1 the glow here is 13.2 x width wide with an opacity of 0.45 * 0.35 = 0.16.
        soft(colors.glow, kGlowWidth * width * 0.6, kGlowAlpha * alpha * kGrowingSoftness);
        soft(colors.mid, kMidWidth * width, kMidAlpha * alpha * kGrowingSoftness);
        painter.restore();
    } else {
        const Picture &picture = pictureFor(key, points, colors, width);
        const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The core too: a stroke laid on each frame costs more than its picture.
        for (const auto &[layer, opacity] : {std::pair{&picture.glow, kGlowAlpha}, std::pair{&picture.mid, kMidAlpha},
                                             std::pair{&picture.core, 1.0}}) {
            painter.setOpacity(std::clamp(before * opacity * alpha, 0.0, 1.0));
            layBanded(painter, layer->box, layer->image);
        }
        painter.setOpacity(before);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        // The core picture is already laid on; the stroke below is for a growing bolt.
        return;
    }

    QColor core = colors.core;
    // Multiplied by the colour's own alpha, which the core's picture carries too, so the core
    // keeps its strength when the stroke changes over to pictures.
    core.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)) * core.alphaF());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(core, kCoreWidth * width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(lightningPath(points, progress));
    painter.restore();
}

} // namespace cosmetics
