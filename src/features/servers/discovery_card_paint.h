#pragma once
// One discovery card drawn with a painter: banner (picture or tint), Brazle badge, staff button,
// the pet or the clan's flag, avatar (icon or letter), name with the official badge, description,
// chips, activity and the join area. The card's frame (shadow, border, Brazle glow and ring) is
// drawn by the view around it, so the card's body can be kept as a picture and a ring tick
// repaints only the ring.
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include "core/models/server.h"

class PetPictures;
class QPainter;

namespace discovery_ui {

enum class CardSize { regular, featured, featuredDense };

struct CardMetrics
{
    int bannerHeight;
    int avatarRadius;
    int sidePadding;
    int nameSize;
    int descriptionLines;
};
CardMetrics metricsOf(CardSize size);

inline constexpr qreal kCardRadius = 18;
inline constexpr int kGridCardHeight = 218;
inline constexpr int kGridColumnMax = 250;
inline constexpr int kGridSpacing = 12;
inline constexpr int kFeaturedWidth = 300;
inline constexpr int kFeaturedWidthNarrow = 240;
inline constexpr int kTrendingHeight = 256;
inline constexpr int kTrendingHeightNarrow = 212;

struct CardInput
{
    Server server;
    bool member = false;
    bool joining = false;
    bool banned = false;
    bool full = false;
    bool staff = false;
    CardSize size = CardSize::regular;
};

struct CardPictures
{
    QImage banner; // null: the tint
    QImage icon;   // null: the letter
    // The icon is drawn over the body by the caller (it may play): the circle stays empty.
    bool iconOverlaid = false;
    // The pet's sprites: a server with a pet shows it peeking from under a cloth of the server's
    // colours at the banner's end (none: no pet).
    PetPictures *pets = nullptr;
};
// The avatar's circle in a card of `size`, relative to its top-left corner.
QRectF avatarRect(CardSize cardSize, QSize size);
// The icon cut to its circle, `diameter` logical px at `dpr`.
QImage roundIcon(const QImage &icon, int diameter, qreal dpr);

// The clan's flag in a card of `size`, relative to its top-left corner: 40 by 25 (48 by 30 on a
// featured card), one side padding from the end edge, its middle on the banner's lower edge;
// empty for a server without a flag (discovery::clanFlagOf).
QRectF clanFlagRect(const CardInput &card, QSize size);
// The clan's flag with its frame in the card colour at `time` seconds of its banner (the body
// draws it at its still frame; the view lays a moving one over that); nothing without a flag.
void paintClanFlag(QPainter &p, const CardInput &card, QSize size, double time);

// What a press on a card hits; boxes are relative to the card's top-left corner.
struct CardZone
{
    enum class Kind { join, staff, chip };
    Kind kind = Kind::join;
    int chip = -1; // index into discovery::cardChips for chips
    QRect box;
    QString tip;
};
// The card's buttons: the join button (only while it shows), the staff button and the chips that
// take a tap (the category and tags, not "+n").
QList<CardZone> cardZones(const CardInput &card, QSize size);

// The card's body inside its rounded frame; `spinnerPhase` (0..1) turns the joining spinner.
void paintCardBody(QPainter &p, const CardInput &card, QSize size, const CardPictures &pictures, qreal spinnerPhase);
// The frame of a card without the perk: its shadow and border, the primary glow while hovered.
void paintPlainFrame(QPainter &p, const QRectF &box, bool hovered);

// Plain cards' frames (the shadow, or the halo when hovered) kept as pictures by size, hover,
// colours and pixel ratio: a picture blends at once where the antialiased paths would be
// rasterised on every paint. Each reaches kMargin past its card.
class PlainFrames
{
public:
    static constexpr int kMargin = 8; // px
    QImage image(QSize size, bool hovered, qreal devicePixelRatio);

private:
    struct Key
    {
        QSize size;
        bool hovered;
        QRgb divider;
        QRgb primary;
        int dpr100;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.size.width(), k.size.height(), k.hovered, k.divider, k.primary, k.dpr100);
        }
    };
    QHash<Key, QImage> m_kept;
};

} // namespace discovery_ui
