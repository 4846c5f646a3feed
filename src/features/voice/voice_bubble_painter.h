#pragma once
// Paints one frame of the bubble chart from its state: the bubbles in three layers (resting,
// knocked or spinning, swinging) with their glow, picture, ring and name label; shockwaves and
// ribbons; the swung weapons; sparks, daze stars and combo labels on top. QPainter on one thread,
// straight onto the surface, from pictures made once: avatar bodies with their ring per member at
// radius steps of 8 pt, and made from those at the few 2 pt steps a speaker's radius moves among,
// a speaker's over its glow in one picture (laid as they are; scaled under the whole placement
// while a bubble is squashed; a turned bubble's glow is laid unturned under its turned body), the
// speaking glow per colour at radius steps of 4 pt, labels, weapon art per length step, sprites
// per shape and colour (at whole pixels across and turns of 10 degrees), the shockwaves' soft
// ring, combo texts. Each kind is bounded and what the theme or the pixel ratio changes is made
// again; a frame blurs nothing.
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QSet>
#include <QStaticText>
#include <QString>
#include <QTransform>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/voice_view/bubble_chart.h"

class QPainter;
struct BubbleMember;

class VoiceBubblePainter
{
public:
    VoiceBubblePainter();
    ~VoiceBubblePainter();

    void setBlur(bool on) { m_blur = on; }
    void setRightToLeft(bool rtl) { m_rightToLeft = rtl; }
    void paint(QPainter &p, QSize size, const voice_view::BubbleChart &chart, const QList<BubbleMember> &members,
               const QHash<QString, QImage> &pictures, qreal dpr, const std::function<double()> &shakeAngle);
    // Half the width of a member's label (the chart keeps labels apart with it).
    double labelHalfWidth(const BubbleMember &member, double radius);
    // Forgets what it kept for members who left.
    void retain(const QSet<QString> &identities);
    // Drops every kept picture (the theme changed).
    void forget();
    // Pictures kept now (tests: bounded).
    int keptPictures() const;
    // What a frame of the chart as it is now would change since the last frame painted (points):
    // the boxes, then and now, of every bubble whose place, placement, size or look changed, of
    // every member who came or left and of every effect; the whole chart while it shakes, before
    // the first frame, after a change of size and after forget().
    QRegion changedSince(QSize size, const voice_view::BubbleChart &chart, const QList<BubbleMember> &members);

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
        QImage body; // at the radius step
        QPointF origin;
        double radius = 0;
        // The body at radius steps the frames asked for (the newest last), each with its centre;
        // `glow` and `alpha` are the steps of the speaking glow laid under it (0: none, a body
        // alone).
        struct Sized
        {
            int step = 0;
            int glow = 0;
            int alpha = 0;
            QImage image;
            QPointF origin;
        };
        std::vector<Sized> sized;
    };
    // A shape in one colour, at 64, 32 and 16 pixels across, and at the sizes and turns frames laid
    // it at (made from those as they are first needed).
    enum class Shape { disc, star4, star5 };
    struct Sprite
    {
        Shape shape = Shape::disc;
        QImage levels[3];
        mutable std::unordered_map<int, QImage> sized;
    };
    struct ComboArt
    {
        QImage art;
        QRectF box; // the art's box in the text's frame (its top left at 0, 0)
        double width = 0, height = 0;
    };
    // A weapon's art upright in a square of `side` points, cut to the pixels it inks (from
    // `offset` in the square's pixels).
    struct WeaponArt
    {
        QImage art;
        QPoint offset;
        double side = 0;
    };

    void paintBubble(QPainter &p, const voice_view::BubbleChart &chart, const BubbleMember &m,
                     const QHash<QString, QImage> &pictures, qreal dpr, bool swinging);
    // The body of `avatar` at radius step `step`, over the glow picture `glow` (none: alone) laid
    // at opacity step `alpha`: made once from the body of the radius step and kept while frames
    // come back to it.
    const Avatar::Sized &sizedBody(Avatar &avatar, int step, const QImage *glow, int glowStep, int alpha, qreal dpr);
    void paintLabel(QPainter &p, const BubbleMember &m, QPointF center, double radius, qreal dpr);
    // A bubble as a frame draws it: where, how placed, how big and lit, its look, and the box it
    // covers with its glow, held weapon and label.
    struct Drawn
    {
        QPointF center;
        QTransform placed;
        double radius = 0;
        double energy = 0;
        std::size_t look = 0;
        bool swinging = false;
        QRectF box;
        bool sameAs(const Drawn &o) const
        {
            return center == o.center && placed == o.placed && radius == o.radius && energy == o.energy &&
                   look == o.look && swinging == o.swinging;
        }
    };
    Drawn drawnOf(const voice_view::BubbleChart &chart, const BubbleMember &m);
    // The boxes the effects of a frame cover: shockwaves, ribbons, swung weapons, sparks, daze
    // stars and combo labels.
    void effectBoxes(QSize size, const voice_view::BubbleChart &chart, std::vector<QRectF> &out);
    void noteDrawn(QSize size, const voice_view::BubbleChart &chart, const QList<BubbleMember> &members, bool shook);
    void paintBack(QPainter &p, const voice_view::BubbleChart &chart, qreal dpr);
    void paintWeapons(QPainter &p, const voice_view::BubbleChart &chart, qreal dpr);
    void paintSparks(QPainter &p, QSize size, const voice_view::BubbleChart &chart, qreal dpr);
    Label &labelOf(const BubbleMember &m, double radius);
    const Sprite &sprite(Shape shape, QRgb rgb);
    // A sprite of radius `r` about `c`, turned by `turn` radians.
    void putSprite(QPainter &p, const Sprite &art, QPointF c, double r, double turn, double alpha, qreal dpr,
                   double squash = 1);
    // The speaking glow of `rgb`, of radius `radius` (points, a step of kGlowStep) at full strength.
    const QImage &glowPicture(QRgb rgb, double radius, qreal dpr);
    // The shockwaves' glow: a soft ring of `rgb` at a set radius, scaled to each wave.
    const QImage &shockPicture(QRgb rgb, qreal dpr);
    const WeaponArt &weaponArt(const QString &weapon, double length, qreal dpr);
    const ComboArt &comboArt(const QString &text, bool big, qreal dpr);
    // Where a combo label stands at its age, with its art: it grows in, rises 30 px over its life
    // and stays 4 px inside the chart; none while it is too small to see. Painting and the changed
    // region both read it, so they cannot part.
    struct ComboPlace
    {
        const ComboArt *art = nullptr;
        QRectF box;
        double alpha = 1;
    };
    std::optional<ComboPlace> comboPlace(const voice_view::ComboPop &pop, QSize size, qreal dpr);
    // A picture of `size` points at `dpr`, transparent.
    static QImage clearArt(QSizeF size, qreal dpr);

    bool m_blur = true;
    bool m_rightToLeft = false;
    qreal m_dpr = 0; // the ratio the kept pictures were made at
    std::unordered_map<QString, Label> m_labels;
    struct Avatars
    {
        Avatar held[2]; // swinging, resting
    };
    std::unordered_map<QString, Avatars> m_avatars;
    std::map<std::tuple<QString, int, int>, WeaponArt> m_weapons; // (weapon, length step, dpr x 100)
    std::unordered_map<quint64, Sprite> m_sprites;                // by shape and colour
    std::unordered_map<quint64, QImage> m_glows;                  // by colour and radius step
    std::unordered_map<QRgb, QImage> m_shocks;                    // by colour
    std::unordered_map<QString, ComboArt> m_combos[2];            // by text, small and big
    // What the last frame drew (changedSince compares with it).
    std::unordered_map<QString, Drawn> m_drawn;
    std::vector<QRectF> m_effectBoxes, m_scratchBoxes;
    QSize m_drawnSize;
    bool m_drawnValid = false;
    bool m_shook = false;
    int m_makesLeft = 0;                                          // bodies the frame may still make
    std::vector<int> m_order;                                     // members by layer, reserved
    std::vector<QPointF> m_line, m_scratch;                       // a ribbon's tip line and its moved copies
};
