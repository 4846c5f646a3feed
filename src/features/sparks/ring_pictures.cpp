/*
 * Rasterises rings into cached image strips and stretches them onto a painter at the radii in
 * between. reset() must come first, as it fixes the centre, the area and the first radius that the
 * pictures depend on. After that lay() turns a radius into a step, fetches the step's strips
 * through picture(), which makes missing ones, and scales them about the centre. make() fills the
 * same cache ahead of need. Both look pictures up by width, colour and step, so a picture made
 * ahead helps only a ring of the same width and colour.
 */
#include "features/sparks/ring_pictures.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "kit/cosmetics/lightning_stroke.h"

namespace sparks {

namespace {

constexpr double kRingHeight = 0.17; // of a ring's half-width, up and down
constexpr double kHaloWidth = 3;     // a halo's pen, of its ring's width
constexpr int kMaxStep = 255;

} // namespace

QRectF ringBox(QPointF centre, double g)
{
    return QRectF(centre.x() - g, centre.y() - kRingHeight * g, 2 * g, 2 * kRingHeight * g);
}

// Spreads the outlines evenly about the box's own line: at width 3 and gap 1 there are three, at
// offsets -1, 0 and 1; at width 2 there are two, at -0.5 and 0.5. A width under the gap still
// gives one outline. The gap divides, so it must be above zero.
void stackedRing(QPainter &painter, const QRectF &box, double width, double gap, const QColor &ink)
{
    painter.setPen(QPen(ink, 1));
    painter.setBrush(Qt::NoBrush);
    const int lines = std::max(1, int(std::ceil(width / gap)));
    for (int i = 0; i < lines; ++i) {
        const double d = (i - (lines - 1) / 2.0) * gap;
        painter.drawEllipse(box.adjusted(-d, -d, d, d));
    }
}

RingPictures::RingPictures(Pen pen, double scale, double shift) : m_pen(pen), m_scale(scale), m_shift(shift) {}

void RingPictures::reset(QPointF centre, const QRectF &area, double first)
{
    if (centre == m_centre && area == m_area && first == m_first)
        return;
    m_centre = centre;
    m_area = area;
    m_first = std::max(1.0, first);
    m_pictures.clear();
}

// With a first radius of 100, g = 125 gives log 1.25 / log 1.1 = 2.34, so step 2, whose radius is
// 121. Before reset() the first radius is 0 and the answer is -1, as it is for a NaN, which the
// negated comparison catches.
int RingPictures::stepOf(double g) const
{
    if (m_first <= 0 || !(g >= m_first))
        return -1;
    int step = std::min(kMaxStep, int(std::floor(std::log(g / m_first) / std::log(kStep))));
    // The logarithm may land a hair off a step's own radius.
    while (step < kMaxStep && radiusOf(step + 1) <= g)
        ++step;
    while (step > 0 && radiusOf(step) > g)
        --step;
    return step;
}

double RingPictures::radiusOf(int step) const
{
    return m_first * std::pow(kStep, step);
}

// Packs the colour from bit 24 up, the width in hundredths of a pixel in bits 8 to 23 and the step
// in the low eight, which hold no step above 255. Alpha is forced to full so that every fade of a
// colour shares one picture. Widths 2.501 and 2.504 share one too, at 250.
quint64 RingPictures::keyOf(double width, const QColor &ink, int step)
{
    QColor solid = ink;
    solid.setAlphaF(1);
    const auto hundredths = quint64(std::clamp(std::lround(width * 100), 0L, 0xffffL));
    return (quint64(solid.rgba()) << 24) | (hundredths << 8) | quint64(step & 0xff);
}

void RingPictures::draw(QPainter &painter, const QRectF &box, double width, const QColor &ink) const
{
    if (m_pen == Pen::Outlines) {
        stackedRing(painter, box, width, 1, ink);
        return;
    }
    painter.setPen(QPen(ink, kHaloWidth * width));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box);
}

// The reference points into the hash, so use it before the next insert or reset(). A ring wholly
// outside the area is stored as an empty list, which spares working it out again.
const RingPictures::Picture &RingPictures::picture(double width, const QColor &ink, int step)
{
    const quint64 key = keyOf(width, ink, step);
    if (auto it = m_pictures.constFind(key); it != m_pictures.cend())
        return *it;
    const QRectF box = ringBox(m_centre, radiusOf(step));
    // The pen's reach past the ellipse, and a pixel of antialiasing.
    const double reach = (m_pen == Pen::Outlines ? std::ceil(width) / 2 : kHaloWidth * width / 2) + 2;
    const QRectF shown = box.adjusted(-reach, -reach, reach, reach) & m_area;
    Picture picture;
    if (shown.isEmpty())
        return *m_pictures.insert(key, picture);
    // Rounded outwards to whole picture pixels; the painter below takes this corner off again, so
    // window coordinates land on the picture's grid.
    const QRect pixels = QRectF((shown.left() + m_shift) * m_scale, (shown.top() + m_shift) * m_scale,
                                shown.width() * m_scale, shown.height() * m_scale)
                             .toAlignedRect();
    QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-pixels.topLeft());
    p.scale(m_scale, m_scale);
    p.translate(m_shift, m_shift);
    QColor solid = ink;
    solid.setAlphaF(1);
    draw(p, box, width, solid);
    p.end();
    // Above and below the centre row apart, so that a band holds one arc, not the ring's inside.
    const int middle =
        std::clamp(int(std::lround((m_centre.y() + m_shift) * m_scale)) - pixels.top(), 0, image.height());
    for (int left = 0; left < image.width(); left += kBand) {
        const int right = std::min(left + kBand, image.width()); // past the band's last column
        for (const auto &[from, to] : {std::pair{0, middle}, std::pair{middle, image.height()}}) {
            int top = -1;
            int bottom = -1;
            // The bounds start inverted, so the first row with ink sets both.
            int first = right;
            int last = left - 1;
            for (int row = from; row < to; ++row) {
                const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(row));
                int x = left;
                while (x < right && qAlpha(line[x]) == 0)
                    ++x;
                if (x == right)
                    continue;
                int r = right - 1;
                while (qAlpha(line[r]) == 0)
                    --r;
                top = top < 0 ? row : top;
                bottom = row;
                first = std::min(first, x);
                last = std::max(last, r);
            }
            if (top < 0)
                continue;
            picture.append(
                {pixels.topLeft() + QPoint(first, top), image.copy(first, top, last - first + 1, bottom - top + 1)});
        }
    }
    return *m_pictures.insert(key, std::move(picture));
}

// Pictures already there do not count towards `most`, so repeated calls with a positive `most`
// work up the steps until one answers 0.
int RingPictures::make(double widest, double width, const QColor &ink, int most)
{
    int made = 0;
    const int last = stepOf(widest);
    for (int step = 0; step <= last && made < most; ++step) {
        if (m_pictures.contains(keyOf(width, ink, step)))
            continue;
        picture(width, ink, step);
        ++made;
    }
    return made;
}

void RingPictures::lay(QPainter &painter, double g, double width, const QColor &ink, double opacity)
{
    // At 0.002 even full white adds only about half of one 8-bit level.
    if (opacity <= 0.002 || g <= 0)
        return;
    const int step = stepOf(g);
    if (step < 0) {
        // Small enough to be cheap: drawn as it is, smooth as the pictures are.
        QColor faded = ink;
        faded.setAlphaF(float(std::min(1.0, opacity) * ink.alphaF()));
        const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, ringBox(m_centre, g), width, faded);
        painter.setRenderHint(QPainter::Antialiasing, antialiased);
        return;
    }
    const Picture &strips = picture(width, ink, step);
    // Below the last step this lies between 1 and about 1.1: a radius of 125 on the step of 121
    // gives 1.033.
    const double s = g / radiusOf(step);
    const double before = painter.opacity();
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The pictures hold solid ink, so the colour's own alpha comes in here, with the fade and the
    // painter's opacity.
    painter.setOpacity(before * std::min(1.0, opacity) * ink.alphaF());
    for (const Strip &strip : strips) {
        // The strip in window px, then moved out from the centre as the ring is.
        const QPointF at(strip.origin.x() / m_scale - m_shift, strip.origin.y() / m_scale - m_shift);
        const QRectF target(m_centre + s * (at - m_centre),
                            QSizeF(strip.image.width() * s / m_scale, strip.image.height() * s / m_scale));
        cosmetics::layBanded(painter, target, strip.image);
    }
    painter.setOpacity(before);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

} // namespace sparks
