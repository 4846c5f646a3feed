#pragma once
// Glows of the Sparks views made once and then only composited: the breathing spark badge of the
// Sparks hero, and the glow behind a counting number (one picture per character, so a count that
// changes every frame blurs nothing).
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>

class QPainter;

namespace sparks {

// The Gaussian sigma of a glow given by its blur radius (the glow fades out over about twice it).
inline double sigmaOfBlur(double blurRadius)
{
    return blurRadius / 2;
}

// How far `phase` (0..1) is into the badge's breath, 0..1: sin(2 pi phase) x 0.5 + 0.5.
double breathOf(double phase);

// A circle 128/110 of the icon's size with the Sparks icon in its middle: filled with a radial
// gradient of the colour from alpha 0.35 + 0.25 g to transparent, casting a glow of alpha
// 0.25 + 0.3 g and blur 12 + 14 g, with g = breathOf(phase). The glow's blur is one of
// kGlowSteps + 1 pictures, each made the first time it is needed.
class GlowSpark
{
public:
    static constexpr int kGlowSteps = 8;

    explicit GlowSpark(double iconSize = 110, QColor color = Qt::white);

    double circle() const { return m_circle; }
    // The room the glow needs around the circle's box, px.
    double reach() const;
    void paint(QPainter &painter, QPointF centre, double phase);
    int pictures() const;

private:
    const QImage &glow(int step);

    double m_iconSize;
    double m_circle;
    QColor m_color;
    QImage m_disc;
    QHash<int, QImage> m_glows;
};

// The glow of a line of text in one font: layers of (alpha, blur radius) of the colour, made once
// per character and laid side by side where the characters stand.
class TextGlow
{
public:
    struct Layer
    {
        double alpha;
        double blur;
    };
    static constexpr int kMaxCharacters = 32;

    TextGlow() = default;
    TextGlow(const QFont &font, QColor color, QList<Layer> layers);

    bool matches(const QFont &font, QColor color, const QList<Layer> &layers) const;
    // The glow of `text` whose baseline starts at `origin`, faded by the painter's opacity.
    void paint(QPainter &painter, QPointF origin, const QString &text);
    int pictures() const { return int(m_pictures.size()); }
    // Makes the glow of `c` ahead of a frame that shows it; whether it was not made yet.
    bool make(QChar c);

private:
    struct Picture
    {
        QImage image;
        QPointF offset; // of its top-left from the character's baseline origin
    };
    const Picture &pictureOf(QChar c);

    QFont m_font;
    QColor m_color;
    QList<Layer> m_layers;
    QHash<char16_t, Picture> m_pictures;
};

} // namespace sparks
