#pragma once
// Paints one frame of the bubble chart from its state: the bubbles in three layers (resting,
// knocked or spinning, swinging) with their glow, picture, ring and name label; shockwaves and
// ribbons; the swung weapons; sparks, daze stars and combo labels on top. The frame is recorded
// as a list of voice_view::BubbleRaster calls, then drawn in strips of rows on this thread and the
// painter's helper threads at once (voice_view::BubbleStrips), straight into the surface's picture
// where the painter allows it, otherwise into one reused picture laid over the surface in bands of
// rows (each small enough that the surface's painter blends it on this thread), then cleared.
// Everything it keeps between frames is kept here: avatar pictures per member (also at the
// frame's radius), labels as pictures, weapon art per (weapon, length step), sprites per shape and
// colour in three sizes, combo texts, a half-size blur layer per group of ribbons a frame blurs.
// QPainter draws only what is kept; a frame allocates nothing once those exist. What a frame
// records stays where it is until the frame is drawn: the caches are node-stable maps, built
// before they are recorded, and trimmed only between frames.
#include <QFont>
#include <QHash>
#include <QSet>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QStaticText>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/voice_view/bubble_chart.h"
#include "core/voice_view/bubble_draw_list.h"
#include "core/voice_view/bubble_raster.h"
#include "core/voice_view/bubble_strips.h"
#include "features/voice/voice_wave_blur.h"

class QPainter;
struct BubbleMember;

class VoiceBubblePainter
{
public:
    // Draws with `helpers` threads beside the painting one (none: that thread alone).
    explicit VoiceBubblePainter(int helpers = StripWorkers::defaultHelpers());
    ~VoiceBubblePainter();

    void setBlur(bool on) { m_blur = on; }
    void setRightToLeft(bool rtl) { m_rightToLeft = rtl; }
    void paint(QPainter &p, QSize size, const voice_view::BubbleChart &chart, const QList<BubbleMember> &members,
               const QHash<QString, QImage> &pictures, qreal dpr, const std::function<double()> &shakeAngle);
    // Half the width of a member's label (the chart keeps labels apart with it).
    double labelHalfWidth(const BubbleMember &member, double radius);
    // Forgets what it kept for members who left.
    void retain(const QSet<QString> &identities);

private:
    struct Label
    {
        QString name;
        int fontSize = 0;
        QStaticText text;
        QFont font;
        double width = 0;
        // The pill with its icons and name, drawn once per look.
        QImage art;
        voice_view::PictureRuns artRuns;
        int artIcons = -1;
        bool artRightToLeft = false;
        qreal artDpr = 0;
    };
    struct AvatarKey
    {
        QString userId;
        QString name;
        std::optional<QString> hatId;
        std::optional<QString> weapon;
        qint64 picture = 0;
        double radius = -1;
        qreal dpr = 0;
        QRgb border = 0;
        double borderWidth = 0;
        bool operator==(const AvatarKey &) const = default;
    };
    struct Avatar
    {
        AvatarKey key;
        QImage body;       // at the radius step
        voice_view::PictureRuns bodyRuns;
        QPointF origin;
        double radius = 0;
        double core = 0;   // the body is opaque within this radius of its centre (points)
        QImage sized;      // the body at sizedRadius, its pixels kept as they grow
        voice_view::PictureRuns sizedRuns;
        double sizedRadius = -1;
        QSize sizedSize;
    };
    // A shape in one colour, at 64, 32 and 16 pixels across.
    struct Sprite
    {
        QImage levels[3];
        voice_view::PictureRuns runs[3];
    };
    struct ComboArt
    {
        QImage art;
        voice_view::PictureRuns runs;
        QRectF box;  // the art's box in the text's frame (its top left at 0, 0)
        double width = 0, height = 0;
    };
    // A weapon's art upright in a square of `side` points, cut to the pixels it inks (from
    // `offset` in the square's pixels).
    struct WeaponArt
    {
        QImage art;
        voice_view::PictureRuns runs;
        QPoint offset;
        double side = 0;
    };
    enum class Shape { disc, star4, star5 };

    void paintBubble(const voice_view::BubbleChart &chart, const BubbleMember &m, const QHash<QString, QImage> &pictures,
                     qreal dpr, bool swinging);
    void paintLabel(const BubbleMember &m, QPointF center, double radius, qreal dpr);
    void paintBack(QSize size, const voice_view::BubbleChart &chart);
    void paintWeapons(const voice_view::BubbleChart &chart, qreal dpr);
    void paintSparks(QSize size, const voice_view::BubbleChart &chart, qreal dpr);
    Label &labelOf(const BubbleMember &m, double radius);
    const Sprite &sprite(Shape shape, QRgb rgb);
    // A sprite of radius `r` about `c`, turned by `turn` radians.
    void putSprite(const Sprite &art, QPointF c, double r, double turn, double alpha, qreal dpr);
    const WeaponArt &weaponArt(const QString &weapon, double length, qreal dpr);
    const ComboArt &comboArt(const QString &text, bool big, qreal dpr);
    // Lays the frame's drawn bands on `p` and clears them.
    void layFrame(QPainter &p, qreal dpr);

    // The blur layer of the frame's group `index` of ribbons (made on first use, kept).
    WaveBlurLayer &glowLayer(std::size_t index);

    bool m_blur = true;
    bool m_rightToLeft = false;
    std::vector<std::unique_ptr<WaveBlurLayer>> m_glowLayers; // sigma 4, a group of ribbons each
    QImage m_frame;
    voice_view::BubbleDrawList m_draw;
    voice_view::BubbleStrips m_strips;
    voice_view::BubbleRaster m_layerRaster;
    voice_view::BubbleRaster m_sizer; // an avatar's body to the frame's radius
    std::unordered_map<QString, Label> m_labels;
    struct Avatars
    {
        Avatar held[2]; // swinging, resting
        QImage glow;    // the glow while it holds, centred on the picture's middle
        voice_view::PictureRuns glowRuns;
        double glowRadius = -1, glowHole = -1;
        QRgb glowInk = 0;
        qreal glowDpr = 0;
    };
    std::unordered_map<QString, Avatars> m_avatars;
    std::map<std::tuple<QString, int, int>, WeaponArt> m_weapons; // (weapon, length step, dpr x 100)
    std::unordered_map<quint64, Sprite> m_sprites; // by shape and colour
    std::unordered_map<QString, ComboArt> m_combos[2]; // by text, small and big
    std::vector<int> m_order; // members by layer, reserved
};
