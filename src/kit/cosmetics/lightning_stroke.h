#pragma once
// The glowing stroke of a lightning bolt: a wide soft glow, a narrower soft middle and a sharp
// core. Once grown, all three are pictures made once per path, width and colour (the soft ones
// blurred) and then only composited (faded). While the stroke grows, its soft layers are plain
// wide strokes of the part drawn so far, and the core is stroked each frame.
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace cosmetics {

struct LightningColors
{
    QColor core;
    QColor glow;
    QColor mid;
};

// Rows of the surface laid on at a time: QPainter's raster engine hands a blend of 96 or more
// rows to its thread pool and waits for it, which costs more processor time than it saves; in
// bands it blends on the painting thread.
inline constexpr int kPaintBand = 88;

// `source` of `image` laid on `target` (moved and scaled only, under the painter's transform),
// without antialiasing at its edges, in bands of rows.
void layBanded(QPainter &painter, const QRectF &target, const QImage &image, const QRectF &source);
inline void layBanded(QPainter &painter, const QRectF &target, const QImage &image)
{
    layBanded(painter, target, image, QRectF(image.rect()));
}
// A fill of `box` with `color`, in bands of rows.
void fillBanded(QPainter &painter, const QRectF &box, const QColor &color);

// A Gaussian-like blur (three box passes) of a premultiplied picture, in place.
void blurImage(QImage &image, double sigma);

class LightningStrokes
{
public:
    static constexpr int kMaxPictures = 160;
    static constexpr double kGlowWidth = 22;  // x width
    static constexpr double kMidWidth = 7;    // x width
    static constexpr double kCoreWidth = 2.6; // x width
    static constexpr double kGlowAlpha = 0.45;
    static constexpr double kMidAlpha = 0.9;
    static constexpr double kMidSigma = 3;
    static constexpr double kGrowingSoftness = 0.35; // the unblurred soft layers while growing

    // Strokes the first `progress` of the polyline (points in px) three times: 22 x width in the
    // glow colour at 0.45 x alpha blurred with sigma 14 x sqrt(width), 7 x width in the mid colour
    // at 0.9 x alpha blurred with sigma 3, 2.6 x width in the core colour at alpha. `key` names the
    // polyline: the same key must always come with the same points.
    void paint(QPainter &painter, quint64 key, const QList<QPointF> &points, const LightningColors &colors,
               double alpha, double progress, double width);

    int pictures() const { return int(m_pictures.size()); }
    void clear() { m_pictures.clear(); }

private:
    struct Layer
    {
        QImage image; // at 1 / scale of the drawn size
        QRectF box;   // where it is drawn, px
        double scale = 1;
    };
    struct Picture
    {
        Layer glow;
        Layer mid;
        Layer core; // sharp, at full resolution
    };
    struct Key
    {
        quint64 path;
        int width1000;
        QRgb glow;
        QRgb mid;
        QRgb core;
        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &k, size_t seed)
    {
        return qHashMulti(seed, k.path, k.width1000, k.glow, k.mid, k.core);
    }

    const Picture &pictureFor(quint64 key, const QList<QPointF> &points, const LightningColors &colors, double width);

    QHash<Key, Picture> m_pictures;
};

} // namespace cosmetics
