/*
 * Shows a user's picture or fallback circle with a ring, hat and weapon around it. A spec drives
 * everything: a changed spec recomputes the margins, then places the hat and weapon child views,
 * then fetches the picture if its URL differs. Painting blits a cached pixmap while nothing moves
 * and draws directly during hat, ring or picture animation. Margins must be up to date before the
 * child views are placed, because the avatar box is derived from them. Replies to outdated picture
 * requests are recognised by a generation counter and dropped.
 */
#include "kit/controls/avatar/user_avatar.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <QToolTip>
#include <QVariantAnimation>

#include <cmath>

#include "core/cache/cache_manager.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/cosmetics/hat_geometry.h"
#include "core/l10n/translations.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/theme/color_math.h"
#include "kit/controls/avatar/cosmetics/avatar_image.h"
#include "kit/cosmetics/hat_views.h"
#include "kit/cosmetics/weapon_overlay.h"
#include "kit/cosmetics/worn_painter.h"
#include "kit/desktop/animated_image_player.h"

namespace {

// Milliseconds for the hat and ring animations, then the peak angles in degrees of an ordinary tip
// and of one on an interactive hat.
constexpr int kHatPopInMs = 300;
constexpr int kHatTipMs = 900;
constexpr int kRingChangeMs = 200;
constexpr qreal kTipDegrees = 14;
constexpr qreal kInteractiveTipDegrees = 24;

// A function-local static, so it is built on first use and shared by the avatars; it stays empty
// until setHatInfoHandler fills it.
UserAvatar::HatInfoHandler &hatInfoHandler()
{
    static UserAvatar::HatInfoHandler handler;
    return handler;
}

// An empty string counts as having no picture, just like an absent URL, so callers may dereference
// avatarUrl once this returns true.
bool hasUrl(const UserAvatarSpec &spec)
{
    return spec.avatarUrl && !spec.avatarUrl->isEmpty();
}

// A ring that fades in or out from nothing keeps the other ring's size.
AvatarRing invisible(const AvatarRing &like)
{
    AvatarRing r = like;
    r.color.setAlpha(0);
    for (BoxShadow &s : r.shadows)
        s.color.setAlpha(0);
    return r;
}

// Blends two rings, pairing shadows by index. Where one ring has fewer shadows, the missing
// partner is a transparent one with the same offset, blur and spread, so the extra shadow fades in
// place instead of sliding or growing. Widths are linear: from 2 to 4 at t = 0.25 gives 2.5.
AvatarRing lerpRing(const AvatarRing &a, const AvatarRing &b, qreal t)
{
    AvatarRing out;
    out.color = colors::mix(a.color, b.color, t);
    out.width = a.width + (b.width - a.width) * t;
    const qsizetype n = qMax(a.shadows.size(), b.shadows.size());
    for (qsizetype i = 0; i < n; ++i) {
        const BoxShadow from = i < a.shadows.size() ? a.shadows[i]
                                                    : BoxShadow{QColor(0, 0, 0, 0), b.shadows[i].offset,
                                                                b.shadows[i].blurRadius, b.shadows[i].spreadRadius};
        const BoxShadow to = i < b.shadows.size() ? b.shadows[i]
                                                  : BoxShadow{QColor(0, 0, 0, 0), a.shadows[i].offset,
                                                              a.shadows[i].blurRadius, a.shadows[i].spreadRadius};
        out.shadows.append(BoxShadow{colors::mix(from.color, to.color, t), from.offset + (to.offset - from.offset) * t,
                                     from.blurRadius + (to.blurRadius - from.blurRadius) * t,
                                     from.spreadRadius + (to.spreadRadius - from.spreadRadius) * t});
    }
    return out;
}

// The worn hat when it has drawn art (its front layer is then a HatOverlay); painted shapes
// without art stay in the avatar's own painting.
const cosmetics::Hat *drawnHat(const UserAvatarSpec &spec)
{
    const cosmetics::Hat *hat = cosmetics::hatById(spec.hatId);
    return hat && cosmetics::hatHasArt(*hat) ? hat : nullptr;
}

bool drawnWeapon(const UserAvatarSpec &spec)
{
    return spec.weaponId && !spec.weaponId->isEmpty() && cosmetics::weaponHasArt(*spec.weaponId);
}

// Builds a readable fallback from the id for when no translated name is found: "top_hat" becomes
// "Top hat", looked up under the key "hat_name_top_hat".
QString hatDisplayName(const QString &id)
{
    QString fallback = id;
    fallback.replace(QLatin1Char('_'), QLatin1Char(' '));
    // Indexing the first character needs a non-empty string.
    if (!fallback.isEmpty())
        fallback[0] = fallback[0].toUpper();
    return i18n::trOr(QStringLiteral("hat_name_") + id, fallback);
}

} // namespace

UserAvatar::UserAvatar(std::shared_ptr<RemoteImages> images, UserAvatarSpec spec, QWidget *parent,
                       SessionContext *session)
    : QWidget(parent), m_images(std::move(images)), m_session(session), m_spec(std::move(spec))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // One animation serves both the pop-in and the tip of a painted hat; m_hatMotion tells
    // paintEvent which of the two its 0 to 1 value stands for.
    m_hatAnim = new QVariantAnimation(this);
    m_hatAnim->setStartValue(0.0);
    m_hatAnim->setEndValue(1.0);
    connect(m_hatAnim, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(m_hatAnim, &QVariantAnimation::finished, this, [this] {
        // Back at none, paintEvent may use the cached pixmap again.
        m_hatMotion = HatMotion::none;
        update();
    });
    m_ringAnim = new QVariantAnimation(this);
    m_ringAnim->setStartValue(0.0);
    m_ringAnim->setEndValue(1.0);
    m_ringAnim->setDuration(kRingChangeMs);
    connect(m_ringAnim, &QVariantAnimation::valueChanged, this, [this] { update(); });
    updateMargins();
    syncOverlays();
    requestPicture();
    // Only hats without drawn art pop in here; one with art is shown by its own overlay, which
    // m_hatAnim does not move.
    if (hat_art::hatById(m_spec.hatId) && !drawnHat(m_spec))
        startHatPopIn();
}

// The animations, the player and the overlays are children of this widget, so Qt deletes those
// still alive along with it.
UserAvatar::~UserAvatar() = default;

void UserAvatar::setSpec(UserAvatarSpec spec)
{
    if (spec == m_spec)
        return;
    // The new spec is stored first because the helpers called below read m_spec; the old one is
    // kept to see which parts changed.
    const UserAvatarSpec old = std::exchange(m_spec, std::move(spec));
    if (old.ring != m_spec.ring)
        startRingTransition(old.ring);
    // Margins come before overlays: boxRect starts at the margins, so the reverse order would
    // place the hat and weapon against the old box.
    updateMargins();
    syncOverlays();
    if (m_hatFront && old.hatInteractive != m_spec.hatInteractive)
        m_hatFront->setInteractive(m_spec.hatInteractive);
    // A newly worn painted hat pops in, which takes precedence over a tip. Otherwise a tip plays
    // only when hatTip goes from false to true, so repeated specs with it set do not replay it.
    if (m_spec.hatId != old.hatId && hat_art::hatById(m_spec.hatId) && !drawnHat(m_spec))
        startHatPopIn();
    else if (m_spec.hatTip && !old.hatTip)
        tipHat(kTipDegrees, true);
    if (old.avatarUrl != m_spec.avatarUrl)
        requestPicture();
    updateGeometry();
    update();
}

// Without a session the plain URL is used and may animate; with one, the cosmetics service and the
// offgrid mode have a say in the source.
ImageSource UserAvatar::imageProviderFor(const QString &url) const
{
    const ImageSource source{QUrl(url), false};
    if (!m_session)
        return source;
    return cosmetics::avatarImageProvider(url, source, m_session->cosmetics(), m_session->app().offgridMode());
}

// The failure list belongs to the session's caches, so one avatar's failed URL is known to others
// of that session. Null without a session, which callers must check.
LruCache<QString, bool> *UserAvatar::failedUrls() const
{
    return m_session ? &m_session->caches().failedAvatars : nullptr;
}

// Forgetting a URL starts no download by itself. An avatar marked as failed notices the missing
// entry at its next paint and then asks again.
void UserAvatar::clearFailedUrl(const std::optional<QString> &url)
{
    if (!url || url->isEmpty())
        return;
    if (auto *failed = failedUrls())
        failed->remove(*url);
}

void UserAvatar::setHatInfoHandler(HatInfoHandler handler)
{
    hatInfoHandler() = std::move(handler);
}

// The square the picture fills, in widget coordinates. It sits at the top left margins and is not
// centred: a radius of 20 with margins of 6 left and 14 top gives a 40 by 40 box at (6, 14).
QRectF UserAvatar::boxRect() const
{
    const QMargins m = contentsMargins();
    const qreal box = 2 * m_spec.radius;
    return QRectF(m.left(), m.top(), box, box);
}

bool UserAvatar::hatAnimating() const
{
    return m_hatMotion != HatMotion::none || (m_hatFront && m_hatFront->tipping());
}

// The box that the hat and weapon are placed against. With fitCosmetics it shrinks within the
// avatar box: for a width of 40, a fit scale of 0.8 and an offset of (4, 8) give a 32 wide box,
// moved by that offset.
QRectF UserAvatar::cosmeticsBox() const
{
    const QRectF box = boxRect();
    if (!m_spec.fitCosmetics)
        return box;
    const auto fit = avatar::fitIn(avatar::reachOf(m_spec, box.width()), box.width());
    return QRectF(box.topLeft() + fit.offset, box.size() * fit.scale);
}

// Creates, updates or deletes the hat and weapon child views to match m_spec. It can be called
// repeatedly: existing views are reused, and a view goes once its item has no drawn art. The
// pointers double as flags for whether a view exists.
void UserAvatar::syncOverlays()
{
    const QRectF box = cosmeticsBox();
    const qreal size = box.width();
    if (drawnHat(m_spec)) {
        const bool created = !m_hatFront;
        if (created) {
            m_hatFront = new cosmetics::HatOverlay(this);
            // Clicks and entry reach the avatar, which tips the hat or opens its card.
            m_hatFront->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        const HatTint tint = hat_art::effectiveTint(m_spec.hatTint);
        // Remembered so that paintEvent can tell when the default colours have moved on from those
        // given to the overlay.
        m_overlayPrimary = tint.primary;
        m_overlaySecondary = tint.secondary;
        m_hatFront->setHat(size, m_spec.hatId, tint);
        m_hatFront->setGlow(m_spec.hatGlow);
        const QPointF at = box.topLeft() + m_hatFront->placement().topLeft();
        // Widgets sit on whole pixels, so the remainder goes to the overlay as a subpixel offset.
        // Rounding down keeps that remainder from 0 up to 1 for negative positions too: -3.25
        // becomes -4 plus 0.75.
        const QPointF whole(std::floor(at.x()), std::floor(at.y()));
        m_hatFront->setSubpixelOffset(at - whole);
        m_hatFront->move(whole.toPoint());
        // The interactive and tip states are applied here only to a new overlay; for an existing
        // one setSpec passes on the changes, so an update does not reset a tip in progress.
        if (created) {
            m_hatFront->setInteractive(m_spec.hatInteractive);
            m_hatFront->setTipNow(m_spec.hatTip);
            m_hatFront->show();
        }
    } else if (m_hatFront) {
        delete std::exchange(m_hatFront, nullptr);
    }
    if (drawnWeapon(m_spec)) {
        if (!m_weaponView) {
            m_weaponView = new cosmetics::WeaponOverlay(this);
            m_weaponView->show();
        }
        const cosmetics::Hat *hat = cosmetics::hatById(m_spec.hatId);
        const QString variant = m_session ? m_session->cosmetics().kingsSwordVariant() : QStringLiteral("regal");
        m_weaponView->setWeapon(size, *m_spec.weaponId, hat && hat->lowGrip, variant);
        m_weaponView->move((box.topLeft() + m_weaponView->placement().topLeft()).toPoint());
        // Raised on each sync, since a hat view created later would otherwise lie on top of the
        // weapon.
        m_weaponView->raise();
    } else if (m_weaponView) {
        delete std::exchange(m_weaponView, nullptr);
    }
}

QSize UserAvatar::sizeHint() const
{
    const QMargins m = contentsMargins();
    // Rounded up so a fractional box is not clipped: a radius of 15.3 needs 30.6 and gets 31, plus
    // the margins.
    const int box = int(std::ceil(2 * m_spec.radius));
    return QSize(box + m.left() + m.right(), box + m.top() + m.bottom());
}

// Reserves room around the box for what reaches beyond it. The result depends on the layout
// direction, so changeEvent calls this again when that flips.
void UserAvatar::updateMargins()
{
    const QMarginsF over = avatar::overflowOf(m_spec, layoutDirection());
    setContentsMargins(int(over.left()), int(over.top()), int(over.right()), int(over.bottom()));
}

void UserAvatar::requestPicture()
{
    // Raised before the early returns too, so a reply still under way for the former URL is
    // ignored even if no new fetch starts.
    ++m_generation;
    if (!hasUrl(m_spec)) {
        dropAnimation();
        m_failed = false;
        m_requested.clear();
        return;
    }
    const QString url = *m_spec.avatarUrl;
    m_requested = url;
    // A URL already known to fail is not fetched again while its entry lasts; the fallback circle
    // is shown at once.
    if (auto *failed = failedUrls(); failed && failed->containsKey(url)) {
        dropAnimation();
        m_failed = true;
        return;
    }
    m_failed = false;
    // The wanted picture is already held, for example after switching to another URL and back
    // before that one arrived.
    if (url == m_pictureUrl && !m_picture.isNull())
        return;
    // Captured by value for comparison when the reply comes. Until then m_picture keeps the former
    // picture, which stays on display.
    const quint64 generation = m_generation;
    const ImageSource source = imageProviderFor(url);
    const bool mayAnimate = !source.firstFrameOnly;
    m_images->fetch(source.url, this, [this, generation, url, mayAnimate](const QImage &image) {
        if (generation != m_generation)
            return; // a newer URL was asked for meanwhile
        if (image.isNull()) {
            if (auto *failed = failedUrls())
                failed->put(url, true);
            dropAnimation();
            m_failed = true;
            m_picture = QImage();
            m_pictureUrl.clear();
        } else {
            showPicture(url, image, mayAnimate);
        }
        update();
    });
}

void UserAvatar::showPicture(const QString &url, const QImage &image, bool mayAnimate)
{
    // The old player goes first, as its next frame would otherwise overwrite the new picture.
    dropAnimation();
    m_picture = image;
    m_pictureUrl = url;
    if (!mayAnimate)
        return;
    const QByteArray bytes = m_images->animation(QUrl(url));
    if (bytes.isEmpty())
        return;
    // Frames are decoded no larger than the box needs (covering it), in device pixels.
    const int side = int(std::ceil(2 * m_spec.radius * devicePixelRatioF()));
    // The target size is set only if the still is larger than the box on both sides. With a radius
    // of 20 at a pixel ratio of 2 the side is 80, so a 320 by 160 image is decoded at 160 by 80.
    QSize target;
    if (image.width() > side && image.height() > side)
        target = image.size().scaled(side, side, Qt::KeepAspectRatioByExpanding);
    m_player = new AnimatedImagePlayer(this);
    // If the animation data is refused, the still image set above remains.
    if (!m_player->setData(bytes, target)) {
        dropAnimation();
        return;
    }
    connect(m_player, &AnimatedImagePlayer::frameChanged, this, [this](const QImage &frame) {
        if (frame.isNull())
            return;
        m_picture = frame;
        update();
    });
    // A hidden avatar does not decode frames; showEvent starts the player later.
    if (isVisible())
        m_player->start();
}

// Destruction is left to the event loop, but the pointer is cleared at once, so the rest of the
// class treats the player as gone. m_picture keeps its last frame.
void UserAvatar::dropAnimation()
{
    if (!m_player)
        return;
    m_player->stop();
    m_player->deleteLater();
    m_player = nullptr;
}

bool UserAvatar::pictureAnimating() const
{
    return m_player && m_player->isPlaying();
}

void UserAvatar::startHatPopIn()
{
    m_hatMotion = HatMotion::popIn;
    // Stopping midway does not emit finished, so the motion set just above is not reset to none.
    m_hatAnim->stop();
    m_hatAnim->setDuration(kHatPopInMs);
    // This curve overshoots 1 before settling, so the hat briefly grows past its full size and
    // swings slightly past upright.
    m_hatAnim->setEasingCurve(QEasingCurve::OutBack);
    m_hatAnim->start();
}

// The two kinds of hat use different arguments: an overlay takes only `big`, a painted hat only
// `degrees`. Without a hat nothing happens and hatTipped is not emitted.
void UserAvatar::tipHat(qreal degrees, bool big)
{
    if (m_hatFront) {
        m_hatFront->playTip(big);
        Q_EMIT hatTipped();
        return;
    }
    if (!hat_art::hatById(m_spec.hatId))
        return;
    m_hatMotion = HatMotion::tip;
    m_tipDegrees = degrees;
    m_hatAnim->stop();
    m_hatAnim->setDuration(kHatTipMs);
    // Linear, because paintEvent shapes the swing with a sine.
    m_hatAnim->setEasingCurve(QEasingCurve::Linear);
    m_hatAnim->start();
    Q_EMIT hatTipped();
}

void UserAvatar::startRingTransition(const std::optional<AvatarRing> &from)
{
    m_ringFrom = m_ringAnim->state() == QAbstractAnimation::Running ? currentRing() : from;
    m_ringAnim->stop();
    m_ringAnim->start();
}

// The ring to paint now: the spec's own at rest, a blend while the transition runs.
std::optional<AvatarRing> UserAvatar::currentRing() const
{
    if (m_ringAnim->state() != QAbstractAnimation::Running)
        return m_spec.ring;
    const qreal t = m_ringAnim->currentValue().toReal();
    // With both sides absent there is nothing to blend. Past this check at least one ring exists,
    // which is what makes the dereferences below valid.
    if (!m_ringFrom && !m_spec.ring)
        return std::nullopt;
    const AvatarRing from = m_ringFrom ? *m_ringFrom : invisible(*m_spec.ring);
    const AvatarRing to = m_spec.ring ? *m_spec.ring : invisible(*m_ringFrom);
    return lerpRing(from, to, t);
}

// Tests a point in widget coordinates against the worn hat, using the same fitted box as the
// painting. Hats with art are tested against their art's rectangle, others against the bounds of
// the painted shape.
bool UserAvatar::hitsHat(const QPointF &pos) const
{
    const auto hat = hat_art::hatById(m_spec.hatId);
    if (!hat)
        return false;
    QRectF box = boxRect();
    if (m_spec.fitCosmetics) {
        const auto reach = avatar::reachOf(m_spec, box.width());
        const auto fit = avatar::fitIn(reach, box.width());
        box = QRectF(box.topLeft() + fit.offset, box.size() * fit.scale);
    }
    if (const cosmetics::Hat *art = cosmetics::hatById(m_spec.hatId); art && cosmetics::hatHasArt(*art)) {
        // The hat's drawn box at its worn placement.
        const cosmetics::HatPlacement place = cosmetics::wornPlacement(*art, box.width());
        // Scales art units to widget pixels: a placement size of 60 gives 0.5, so art 40 units
        // wide covers 20 pixels.
        const qreal k = place.size / 120;
        const QRectF drawn(box.left() + place.left + (art->box.left + 10) * k, box.top() + place.top + (art->box.top + 25) * k,
                           (art->box.right - art->box.left) * k, (art->box.bottom - art->box.top) * k);
        return drawn.contains(pos);
    }
    return hat_art::hatBounds(box, *hat).contains(pos);
}

void UserAvatar::paintEvent(QPaintEvent *)
{
    // A URL that stopped counting as failed (forgotten or timed out) is tried again.
    auto *failed = failedUrls();
    // Queued rather than called directly, so the request changes the picture state after this
    // paint has finished.
    if (m_failed && hasUrl(m_spec) && failed && !failed->containsKey(*m_spec.avatarUrl))
        QMetaObject::invokeMethod(
            this, [this] { requestPicture(); }, Qt::QueuedConnection);

    avatar::Frame frame;
    const bool url = hasUrl(m_spec);
    // The circle stands for a missing or failed picture only. While a first picture loads, neither
    // the circle nor a picture is given to the painter.
    frame.showCircle = !url || m_failed;
    if (url && !m_failed)
        frame.picture = m_picture;
    frame.ring = currentRing();
    frame.direction = layoutDirection();
    // The drawn hat's front and the weapon are the views over the picture.
    frame.frontLayers = false;
    if (m_hatFront) {
        const HatTint tint = hat_art::effectiveTint(m_spec.hatTint);
        if (tint.primary != m_overlayPrimary || tint.secondary != m_overlaySecondary)
            syncOverlays(); // the theme changed the hat's default colours
    }
    if (m_hatMotion != HatMotion::none) {
        const qreal t = m_hatAnim->currentValue().toReal();
        if (m_hatMotion == HatMotion::popIn) {
            // At t = 0 the hat is at 0.6 of its size and turned by -15 degrees; halfway at 0.8 and
            // -7.5; at t = 1 at its normal placement.
            frame.hatScale = 0.6 + 0.4 * t;
            frame.hatRotation = -15 * (1 - t);
        } else {
            // Half a sine wave: 0 at the start, the full angle anticlockwise at t = 0.5, and 0
            // again at the end, so the hat does not jump when the motion is cleared.
            frame.hatRotation = -m_tipDegrees * std::sin(M_PI * t);
        }
    }

    QPainter p(this);
    const QRectF box = boxRect();
    // A moving picture is drawn directly: its frames would only crowd the render cache.
    if (m_hatMotion == HatMotion::none && m_ringAnim->state() != QAbstractAnimation::Running && !pictureAnimating()) {
        QPointF origin;
        const QPixmap pixmap = avatar::cachedAvatar(m_spec, frame, devicePixelRatioF(), &origin);
        // The pixmap also holds what reaches beyond the box; origin is the box's corner within it,
        // so subtracting it lines the two up.
        p.drawPixmap(box.topLeft() - origin, pixmap);
        return;
    }
    avatar::paint(&p, box, m_spec, frame);
}

void UserAvatar::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_spec.hatInteractive && event->button() == Qt::LeftButton && hitsHat(event->position())) {
        if (m_spec.hatInfoTooltip) {
            // hitsHat returned true, so hatId is set and can be dereferenced here and in the
            // tooltip below.
            if (auto &handler = hatInfoHandler())
                handler(this, *m_spec.hatId);
            else
                QToolTip::showText(event->globalPosition().toPoint(), hatDisplayName(*m_spec.hatId), this);
        } else {
            tipHat(kInteractiveTipDegrees, true);
        }
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// An interactive hat takes the larger tip even if the hover tip is also enabled.
void UserAvatar::enterEvent(QEnterEvent *event)
{
    if (m_spec.hatInteractive)
        tipHat(kInteractiveTipDegrees, true);
    else if (m_spec.hatHoverTip)
        tipHat(kTipDegrees, false);
    QWidget::enterEvent(event);
}

void UserAvatar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Resumes the player that hideEvent stopped, or one created while the avatar was hidden.
    if (m_player && !m_failed)
        m_player->start();
}

void UserAvatar::hideEvent(QHideEvent *event)
{
    // Stopped, the player keeps its frame on screen and lets go of its decoder.
    if (m_player)
        m_player->stop();
    QWidget::hideEvent(event);
}

void UserAvatar::changeEvent(QEvent *event)
{
    // Mirroring can move the reach to the other side, so the margins are recomputed first and the
    // overlays then follow the shifted box.
    if (event->type() == QEvent::LayoutDirectionChange) {
        updateMargins();
        syncOverlays();
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

void UserAvatar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    syncOverlays();
}
