#pragma once
// The shock rings of a Sparks strike as pictures. A ring is an ellipse about the impact point, g
// px to each side and 0.17 g up and down, stroked either as one-pixel outlines side by side (the
// sharp ring) or with one pen (its halo). Drawn afresh, a ring wider than the window costs a
// frame milliseconds for a few arcs on screen; here each is drawn once per radius step, only
// where it can show, cut into column bands cropped to the rows the arcs reach, and a frame lays
// the step below its radius on, scaled up about the impact point to the radius. The centre line
// lands where the ring's own would; its width grows by at most the step's ratio.
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace sparks {

// A shock ring's ellipse: `g` px to each side of `centre`, 0.17 g up and down.
QRectF ringBox(QPointF centre, double g);
// An ellipse's outline `width` wide as one-pixel outlines `gap` px apart.
void stackedRing(QPainter &painter, const QRectF &box, double width, double gap, const QColor &ink);

class RingPictures
{
public:
    enum class Pen {
        Outlines, // one-pixel outlines side by side, `width` wide
        Halo,     // one pen three times `width` wide
    };
    static constexpr double kStep = 1.1; // ratio of one radius step to the one before
    static constexpr int kBand = 64;     // picture columns cropped as one

    // Pictures of `pen` rings with `scale` picture px per window px, a window point p lying at
    // (p + (shift, shift)) x scale on them (the glow layer's grid).
    explicit RingPictures(Pen pen, double scale = 1, double shift = 0);

    // Rings about `centre` that show within `area` (window px, the window with the room its shake
    // needs); the first step is `first` px wide; smaller rings are drawn afresh. Drops every
    // picture when any of these changes.
    void reset(QPointF centre, const QRectF &area, double first);
    // Lays the ring of half-width `g` and `width` in `ink` on, faded by `opacity` times the
    // painter's, in the painter's window units.
    void lay(QPainter &painter, double g, double width, const QColor &ink, double opacity);
    // Makes at most `most` of the pictures that rings up to `widest` px will need, smallest
    // first; answers how many it made.
    int make(double widest, double width, const QColor &ink, int most);

    // The radius step of a ring (-1 under the first) and the radius it is drawn at.
    int stepOf(double g) const;
    double radiusOf(int step) const;
    int pictures() const { return int(m_pictures.size()); }

private:
    struct Strip
    {
        QPoint origin; // picture px
        QImage image;
    };
    using Picture = QList<Strip>;
    static quint64 keyOf(double width, const QColor &ink, int step);
    void draw(QPainter &painter, const QRectF &box, double width, const QColor &ink) const;
    const Picture &picture(double width, const QColor &ink, int step);

    Pen m_pen;
    double m_scale;
    double m_shift;
    QPointF m_centre;
    QRectF m_area;
    double m_first = 0;
    QHash<quint64, Picture> m_pictures;
};

} // namespace sparks
