#pragma once
// The one control that shows a user everywhere: the picture (or the initial on the name's colour),
// the ring, the worn hat and weapon, and the presence dot. The control is its 2r × 2r box plus the
// room its cosmetics and dot take beyond it (its contents margins), so nothing is cut off.
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "kit/controls/avatar/avatar_painter.h"
#include "kit/images/image_source.h"

class AnimatedImagePlayer;
class QVariantAnimation;
namespace cosmetics {
class HatOverlay;
class WeaponOverlay;
} // namespace cosmetics
class RemoteImages;

class SessionContext;
template <typename K, typename V>
class LruCache;

class UserAvatar : public QWidget
{
    Q_OBJECT

public:
    // The picture comes through `images` (the screen's context: app.ui().imagesPtr()). With
    // `session`, the addresses that failed are remembered in its caches (every avatar of the
    // session skips them for a while) and its worn cosmetics say whose picture may move; without
    // one nothing is remembered and every picture shows as it is.
    UserAvatar(std::shared_ptr<RemoteImages> images, UserAvatarSpec spec, QWidget *parent = nullptr,
               SessionContext *session = nullptr);
    ~UserAvatar() override;

    const UserAvatarSpec &spec() const { return m_spec; }
    void setSpec(UserAvatarSpec spec);

    static QColor colorForName(const QString &name) { return avatar::colorForName(name); }
    // The source the avatar shows a picture URL from.
    ImageSource imageProviderFor(const QString &url) const;
    // Forget that `url` failed so that the next draw of any of the session's avatars tries it again.
    void clearFailedUrl(const std::optional<QString> &url);

    // Who opens the hat's info card (the cosmetics screens install one); without one the hat's
    // name shows as a tooltip.
    using HatInfoHandler = std::function<void(QWidget *avatar, const QString &hatId)>;
    static void setHatInfoHandler(HatInfoHandler handler);

    // The square the avatar is drawn in, inside the control.
    QRectF boxRect() const;
    // What is on screen now (tests).
    bool showsPicture() const { return !m_picture.isNull() && !m_failed; }
    bool pictureFailed() const { return m_failed; }
    // Whether an animated picture is moving now (it may while the avatar shows).
    bool pictureAnimating() const;
    bool hatAnimating() const;
    // The views over the picture for a drawn hat's front layer and the held weapon; none while
    // nothing of the kind is worn.
    cosmetics::HatOverlay *hatOverlay() const { return m_hatFront; }
    cosmetics::WeaponOverlay *weaponOverlay() const { return m_weaponView; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void hatTipped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateMargins();
    // Creates, places or drops the views of the hat and weapon the avatar wears.
    void syncOverlays();
    // The avatar's square the cosmetics sit on (smaller than boxRect() when fitted inside it).
    QRectF cosmeticsBox() const;
    void requestPicture();
    void showPicture(const QString &url, const QImage &image, bool mayAnimate);
    void dropAnimation();
    void startHatPopIn();
    // A big tip for interactive hats, clicks and a rising hatTip; a small one on hover.
    void tipHat(qreal degrees, bool big);
    void startRingTransition(const std::optional<AvatarRing> &from);
    std::optional<AvatarRing> currentRing() const;
    bool hitsHat(const QPointF &pos) const;

    // The session's failed addresses; none without a session (or once it is gone).
    LruCache<QString, bool> *failedUrls() const;

    std::shared_ptr<RemoteImages> m_images;
    QPointer<SessionContext> m_session;
    UserAvatarSpec m_spec;
    QImage m_picture;     // the latest picture that loaded, kept while a new URL loads
    QString m_pictureUrl; // the URL m_picture came from
    QString m_requested;  // the URL asked for last
    bool m_failed = false;
    quint64 m_generation = 0;
    // Plays the picture when it is animated and may move; none for still pictures.
    AnimatedImagePlayer *m_player = nullptr;

    QVariantAnimation *m_hatAnim = nullptr;
    enum class HatMotion { none, popIn, tip } m_hatMotion = HatMotion::none;
    qreal m_tipDegrees = 0;
    QVariantAnimation *m_ringAnim = nullptr;
    cosmetics::HatOverlay *m_hatFront = nullptr;
    cosmetics::WeaponOverlay *m_weaponView = nullptr;
    QColor m_overlayPrimary; // the tint the hat view was given, to follow a theme change
    QColor m_overlaySecondary;
    std::optional<AvatarRing> m_ringFrom;
};
