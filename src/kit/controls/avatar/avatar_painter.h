#pragma once
// Painting of a user's avatar, shared by the UserAvatar control and by lists that paint many
// avatars in a delegate: the picture or the initial on its colour, the ring, the hat with its back
// layer, the weapon and the presence dot. Also the bounded cache of finished avatars that makes
// repainting a long list a single blit per avatar.
#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

#include "kit/controls/avatar/cosmetics/hat_art.h"
#include "core/theme/app_decorations.h"

class QPainter;

struct AvatarRing
{
    QColor color;
    qreal width = 2;
    QList<BoxShadow> shadows; // the glow
    friend bool operator==(const AvatarRing &, const AvatarRing &) = default;
};

struct UserAvatarSpec
{
    QString name;
    // Whose avatar it is: the circle's colour comes from it (the name's colour without one).
    std::optional<QString> userId;
    qreal radius = 20;
    std::optional<QString> avatarUrl;
    std::optional<QString> status;
    std::optional<QString> hatId;
    std::optional<HatTint> hatTint;
    std::optional<QString> weaponId;
    std::optional<AvatarRing> ring;
    bool fitCosmetics = false;
    bool hatTip = false;
    bool hatInteractive = false;
    bool hatGlow = false;
    bool hatInfoTooltip = false;
    bool hatHoverTip = false;
    friend bool operator==(const UserAvatarSpec &, const UserAvatarSpec &) = default;
};

namespace avatar {

// The fallback colour of a name: an empty name gives 0xFFBFBFBF, any other a colour of the
// 27-colour table chosen by a hash of its UTF-16 code units.
QColor colorForName(const QString &name);
// A person's colour behind their initial, the same wherever they are drawn (chat, cards, lists):
// picked from the user id, never from a name that differs from view to view.
QColor colorForUser(const QString &userId);
// The circle's colour of `spec`: its user's colour, or its name's for an avatar of nobody known.
QColor circleColorOf(const UserAvatarSpec &spec);
// The initial's colour on that circle.
QColor initialColor();
// Diameter of the presence dot of an avatar of radius `radius`: 16, 12 or 10.
qreal statusDotSize(qreal radius);

struct Fit
{
    qreal scale = 1;
    QPointF offset; // of the shrunk avatar inside the box
};
// Shrinks an avatar so cosmetics reaching `reach` beyond a box of side `box` stay inside it.
Fit fitIn(const hat_art::Reach &reach, qreal box);
// How far the avatar's hat and weapon reach beyond a box of side `box`.
hat_art::Reach reachOf(const UserAvatarSpec &spec, qreal box);
// What the avatar paints outside its box (cosmetics and the presence dot), rounded up to pixels;
// the control keeps this much room around its box.
QMarginsF overflowOf(const UserAvatarSpec &spec, Qt::LayoutDirection direction);

// What changes from frame to frame while the control animates.
struct Frame
{
    // The picture to show; null: no picture yet (nothing drawn in its place) unless `showCircle`.
    QImage picture;
    bool showCircle = true;
    qreal hatScale = 1;
    qreal hatRotation = 0;
    std::optional<AvatarRing> ring; // the ring as shown now (animating towards the requested one)
    Qt::LayoutDirection direction = Qt::LeftToRight;
    // False when views stacked over the avatar draw the drawn hat's front layer and the weapon.
    bool frontLayers = true;
};

// Paints the avatar with its box at `box` (a square of side 2 × radius).
void paint(QPainter *p, const QRectF &box, const UserAvatarSpec &spec, const Frame &frame);

// The presence dot of diameter rect.width() at `rect`.
void paintStatusDot(QPainter *p, const QRectF &rect, const QString &status);
// Where the dot of an avatar with box `box` sits.
QRectF statusDotRect(const QRectF &box, qreal dot, bool rightToLeft, bool weaponShown);

// A finished avatar (box plus overflow), from a bounded cache keyed by everything that changes its
// look: the inputs, the picture, the palette in force, the direction and the device pixel ratio.
// `origin` receives the offset of the box's top-left corner inside the pixmap.
QPixmap cachedAvatar(const UserAvatarSpec &spec, const Frame &frame, qreal devicePixelRatio, QPointF *origin);
// Bytes of pixels the cache may hold.
void setRenderCacheLimit(qint64 bytes);
void clearRenderCache();
int renderCacheCount();

} // namespace avatar
