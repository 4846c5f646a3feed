/*
 * Paints soft glows behind an icon and behind text from pictures that are blurred once and then
 * kept, so repeated frames mostly just draw images. GlowSpark turns a phase into a breath from 0
 * to 1, which picks one of a fixed set of blurred circles and sets the opacities. TextGlow keeps
 * one picture per character, with all its layers already merged, and places them along the
 * baseline.
 */
#include "features/sparks/glow_pictures.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/controls/badges/badges.h"
#include "kit/cosmetics/lightning_stroke.h"

namespace sparks {

namespace {

// An icon of 55 px gets a circle of 64 px.
constexpr double kCirclePerIcon = 128.0 / 110.0;
constexpr double kDiscAlpha = 0.35;
constexpr double kDiscBreath = 0.25;
constexpr double kGlowAlpha = 0.25;
constexpr double kGlowBreath = 0.3;
constexpr double kGlowBlur = 12;       // px of blur radius, at the breath's low
constexpr double kGlowBlurBreath = 14; // px more at its height
constexpr int kGlowSpriteDisc = 64;    // px: the gradient disc's picture radius, scaled when drawn

// Step 0 gives a blur of 12 px and the last step, kGlowSteps, gives 26 px.
double glowBlurAt(int step)
{
    return kGlowBlur + kGlowBlurBreath * double(step) / GlowSpark::kGlowSteps;
}

} // namespace

// Repeats with every whole phase: 0 gives 0.5, 0.25 gives 1 and 0.75 gives 0.
double breathOf(double phase)
{
    return std::sin(2 * std::numbers::pi * phase) * 0.5 + 0.5;
}

GlowSpark::GlowSpark(double iconSize, QColor color)
    : m_iconSize(iconSize), m_circle(iconSize * kCirclePerIcon), m_color(color)
{
    m_disc = QImage(2 * kGlowSpriteDisc, 2 * kGlowSpriteDisc, QImage::Format_ARGB32_Premultiplied);
    m_disc.fill(Qt::transparent);
    QPainter p(&m_disc);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient gradient(QPointF(kGlowSpriteDisc, kGlowSpriteDisc), kGlowSpriteDisc);
    QColor inner = m_color;
    inner.setAlphaF(1);
    QColor outer = m_color;
    // The rim keeps the same colour at zero alpha, so the disc fades out without a change of tint.
    outer.setAlphaF(0);
    gradient.setColorAt(0, inner);
    gradient.setColorAt(1, outer);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(QPointF(kGlowSpriteDisc, kGlowSpriteDisc), kGlowSpriteDisc, kGlowSpriteDisc);
}

// Three sigmas of the widest blur, the same margin glow() leaves on each side of the circle.
double GlowSpark::reach() const
{
    return 3 * sigmaOfBlur(kGlowBlur + kGlowBlurBreath);
}

// The extra one is the gradient disc.
int GlowSpark::pictures() const
{
    return int(m_glows.size()) + 1;
}

// Draws a step's picture on first use. The reference points into m_glows, so use it before asking
// for another step.
const QImage &GlowSpark::glow(int step)
{
    if (auto it = m_glows.constFind(step); it != m_glows.cend())
        return *it;
    const double sigma = sigmaOfBlur(glowBlurAt(step));
    const int side = int(std::ceil(m_circle + 6 * sigma));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor solid = m_color;
    solid.setAlphaF(1);
    p.setBrush(solid);
    p.drawEllipse(QPointF(side / 2.0, side / 2.0), m_circle / 2, m_circle / 2);
    // The painter has to let go of the image before its pixels are blurred.
    p.end();
    cosmetics::blurImage(image, sigma);
    return *m_glows.insert(step, std::move(image));
}

void GlowSpark::paint(QPainter &painter, QPointF centre, double phase)
{
    const double g = breathOf(phase);
    // Only the blur is rounded to a step; the opacities below use the exact breath and so change
    // smoothly.
    const int step = int(std::lround(g * kGlowSteps));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double before = painter.opacity();
    const QImage &shadow = glow(step);
    // setOpacity replaces the old value, so the caller's opacity is multiplied in. The shadow runs
    // from 0.25 to 0.55 and the disc from 0.35 to 0.6.
    painter.setOpacity(before * (kGlowAlpha + kGlowBreath * g));
    painter.drawImage(QPointF(centre.x() - shadow.width() / 2.0, centre.y() - shadow.height() / 2.0), shadow);
    painter.setOpacity(before * (kDiscAlpha + kDiscBreath * g));
    const double r = m_circle / 2;
    painter.drawImage(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), m_disc);
    painter.setOpacity(before);
    SparkIcon::paint(&painter,
                     QRectF(centre.x() - m_iconSize / 2, centre.y() - m_iconSize / 2, m_iconSize, m_iconSize));
    painter.restore();
}

TextGlow::TextGlow(const QFont &font, QColor color, QList<Layer> layers)
    : m_font(font), m_color(color), m_layers(std::move(layers))
{}

// Layers are compared in order and by exact value.
bool TextGlow::matches(const QFont &font, QColor color, const QList<Layer> &layers) const
{
    if (m_font != font || m_color != color || m_layers.size() != layers.size())
        return false;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (m_layers[i].alpha != layers[i].alpha || m_layers[i].blur != layers[i].blur)
            return false;
    }
    return true;
}

// Returns true only when a picture had to be drawn, so a caller can tell work done from a cache
// hit.
bool TextGlow::make(QChar c)
{
    if (m_pictures.contains(c.unicode()))
        return false;
    pictureOf(c);
    return true;
}

const TextGlow::Picture &TextGlow::pictureOf(QChar c)
{
    if (auto it = m_pictures.constFind(c.unicode()); it != m_pictures.cend())
        return *it;
    // A full cache is emptied whole, which ends every reference returned earlier; paint() uses
    // each picture before fetching the next.
    if (m_pictures.size() >= kMaxCharacters)
        m_pictures.clear();
    double widest = 0;
    for (const Layer &layer : m_layers)
        widest = std::max(widest, sigmaOfBlur(layer.blur));
    // With a widest sigma of 4 the margin is 13 px.
    const double margin = std::ceil(3 * widest) + 1;
    const QFontMetricsF metrics(m_font);
    // A space has no ink; the added strip of line height keeps its box from being empty.
    const QRectF ink = metrics.boundingRect(QString(c)).united(QRectF(0, -metrics.ascent(), 1, metrics.height()));
    const QRectF box = ink.adjusted(-margin, -margin, margin, margin).toAlignedRect();
    Picture picture;
    // Measured from the baseline origin. An offset of (-13, -25) means the text is drawn at (13,
    // 25) inside the picture.
    picture.offset = box.topLeft();
    picture.image = QImage(box.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.image.fill(Qt::transparent);
    QPainter onto(&picture.image);
    for (const Layer &layer : m_layers) {
        // Each layer needs a fresh shape, as its blur must not touch the layers already merged.
        QImage shape(picture.image.size(), QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        QPainter p(&shape);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(m_font);
        QColor solid = m_color;
        solid.setAlphaF(1);
        p.setPen(solid);
        p.drawText(-box.topLeft(), QString(c));
        p.end();
        cosmetics::blurImage(shape, sigmaOfBlur(layer.blur));
        onto.setOpacity(std::clamp(layer.alpha, 0.0, 1.0));
        onto.drawImage(0, 0, shape);
    }
    onto.end();
    return *m_pictures.insert(c.unicode(), std::move(picture));
}

void TextGlow::paint(QPainter &painter, QPointF origin, const QString &text)
{
    if (m_layers.isEmpty())
        return;
    const QFontMetricsF metrics(m_font);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const Picture &picture = pictureOf(text[i]);
        // Measuring the whole prefix lets kerning within it count, which a sum of single widths
        // would miss.
        const double x = metrics.horizontalAdvance(text.left(i));
        painter.drawImage(origin + QPointF(x, 0) + picture.offset, picture.image);
    }
}

} // namespace sparks
