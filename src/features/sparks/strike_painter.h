#pragma once
// Paints one frame of a Sparks strike's lightning from its tier's scene and the milliseconds since
// it began: sky flickers, the charge glow, the afterglow, the impact's bloom and shock rings,
// re-flashes, the bolts and the spark particles. Every soft picture (glow, blur, gradient, the
// spark sprites) is made once per size, colour and tier and only composited per frame; the
// painter keeps them until the size or a colour changes.
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSize>

#include "features/sparks/ring_pictures.h"
#include "kit/cosmetics/lightning_stroke.h"

class QPainter;
struct SparksStrikeTier;
struct ThemePalette;

namespace sparks::scene {
struct Scene;
}

namespace sparks {

struct StrikeColors
{
    QColor pack;   // the tier's pack look
    QColor glow;   // the palette's light primary
    QColor mid;    // the palette's primary
    QColor core;   // white on dark themes, near black on light ones
    QColor shadow; // the palette's deepest background
    bool operator==(const StrikeColors &) const = default;
};

inline constexpr QRgb kSparksGold = 0xffe8c98a;

// The painter's colours for a tier in a palette.
StrikeColors strikeColors(const ThemePalette &palette, const SparksStrikeTier &tier);

class StrikePainter
{
public:
    static constexpr int kAlphaSteps = 8;
    static constexpr double kGlyphPx = 48;

    void paint(QPainter &painter, QSize size, const scene::Scene &scene, const SparksStrikeTier &tier, double ms,
               double presence, const StrikeColors &colors);
    // Makes every picture a strike of this scene will need at this size, so no frame has to.
    void prepare(QSize size, const scene::Scene &scene, const SparksStrikeTier &tier, const StrikeColors &colors);
    // Makes what the first frames of a strike draw (the grown bolts, the flickers, the charge's
    // glow); the impact's pictures are then made during the charge, a few a frame. A tier
    // without a charge strikes on its first frame: it gets everything here.
    void ready(QSize size, const scene::Scene &scene, const SparksStrikeTier &tier, const StrikeColors &colors);

    // The spark sprites made for a particle kind in a colour (at most one per alpha step).
    int glyphSprites(int kind, QColor color) const;
    int pictures() const;
    // The grown bolts' pictures made so far.
    int grownBolts() const { return int(m_wholes.size()); }
    // The shock rings' pictures made so far.
    int ringPictures() const { return m_rings.pictures() + m_ringHalos.pictures(); }

private:
    void reset(QSize size, const StrikeColors &colors);
    // Makes at most `most` of the pictures the tier's shock rings will need; answers how many.
    int makeRings(const SparksStrikeTier &tier, const StrikeColors &colors, int most);
    // Makes the next of the pictures the impact draws first (its glows, the scorch, the sparks'
    // glows and sprites); false when there were none left to make.
    bool makeImpactPicture(const scene::Scene &scene, const SparksStrikeTier &tier);
    // Makes what a charge frame makes ahead of the strike: a grown bolt, else an impact picture,
    // else a few of the rings' pictures.
    void makeAhead(const scene::Scene &scene, const SparksStrikeTier &tier, const StrikeColors &colors,
                   const cosmetics::LightningColors &lc);
    QColor particleColor(int kind) const;
    const QImage &flickerGlow();
    const QImage &chargeGlow();
    const QImage &impactGlow();
    const QImage &bloomGlow(const SparksStrikeTier &tier);
    const QImage &afterGold();
    const QList<QPointF> &pixels(quint64 key, const QList<QPointF> &points);
    const QImage &radial(quint64 key, const QList<std::pair<double, QColor>> &stops);
    const QImage &softDot(QColor color);
    const QImage &scorch();
    const QImage &glyph(int kind, QColor color, int step);
    // A bloom's flash over the whole window (its alpha) and its glow at the impact.
    static double bloomFlash(const SparksStrikeTier &tier, double a, double strength, double presence);
    void bloom(QPainter &layer, const SparksStrikeTier &tier, double a, double strength, double presence);
    // The glow layer: cleared where the last frame touched it, laid on, and put on the window.
    QRectF layerArea() const;
    void beginGlows(QPainter &layer);
    // Marks the layer's pixels under `area` (window px) as laid on this frame; whether all of
    // them are.
    void touch(const QRectF &area);
    bool touched(const QRectF &area) const;
    void layGlow(QPainter &layer, const QImage &sprite, QPointF centre, double radius, double opacity);
    void endGlows(QPainter &painter);
    void strokes(QPainter &painter, const scene::Scene &scene, double ms, double presence,
                 const SparksStrikeTier &tier);
    // A grown bolt with its branches: its picture cut into bands of rows, each cropped to the
    // columns the bolt reaches there (a bolt is a thin slanting line in a tall box).
    struct Strip
    {
        QPoint origin; // px, of the strip's top-left
        QImage image;
    };
    struct Whole
    {
        int top = 0; // px
        int height = 0;
        QList<Strip> strips;
    };
    // The rows `from` .. `to` (px from the whole picture's top) of a grown bolt, faded by the
    // painter's opacity.
    static void layRows(QPainter &painter, const Whole &whole, int from, int to);
    void growing(QPainter &painter, const scene::Scene &scene, int bolt, const cosmetics::LightningColors &colors,
                 double alpha, double growth);
    const Whole &wholeBolt(const scene::Scene &scene, int bolt, const cosmetics::LightningColors &colors);
    // The particles of a frame: where each stands, its alpha and scale; their soft glows go on
    // the glow layer where it is laid on anyway, the rest and the sparks after the bolts.
    struct Placed
    {
        QPointF at;
        double alpha;
        double scale; // of the glyph's size
        double turn;  // radians
        int kind;
        QColor color;
        bool glowDone;
    };
    void placeParticles(const scene::Scene &scene, double ms, double presence);
    void particleGlows(QPainter &painter, bool onLayer);
    void particleGlyphs(QPainter &painter);

    QSize m_size;
    StrikeColors m_colors;
    cosmetics::LightningStrokes m_strokes;
    QHash<quint64, QList<QPointF>> m_pixels;
    QHash<quint64, QImage> m_sprites;
    QHash<quint64, QImage> m_glyphs;
    QHash<quint64, Whole> m_wholes;
    QImage m_scorch;
    QImage m_layer;       // the glows about the impact, at a quarter of the window's resolution
    QRegion m_layerDirty; // layer px, touched this frame
    QRegion m_layerLast;  // layer px, shown last frame (cleared before the next)
    double m_flash = 0;   // the frame's flash laid on the window under the layer, its alpha
    QList<Placed> m_placed;
    bool m_readying = false; // ready() paints its moments without making anything ahead
    RingPictures m_rings{RingPictures::Pen::Outlines};
    RingPictures m_ringHalos{RingPictures::Pen::Halo}; // on the glow layer's grid
};

} // namespace sparks
