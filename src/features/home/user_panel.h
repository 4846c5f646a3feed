#pragma once
// The account strip at the foot of the home window's left panel: the avatar with its presence dot
// (the community picture large and the account picture as a small badge when they differ), the
// shown name over the status or the account name, the guest badge and the settings button.
// AccountAvatar is the large avatar of the settings' account header: a short flash plays over it
// whenever its strike count grows.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "core/home/panel_rules.h"

class GuestBadge;
class HeldPress;
class KitText;
class QPushButton;
class QVariantAnimation;
class TimerSource;
class RemoteImages;
class SessionContext;
class UserAvatar;
namespace cosmetics {
class BannerBackdrop;
}

class UserPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPadding = 8;           // px on every side
    static constexpr int kAvatarBox = 36;        // px
    static constexpr qreal kAvatarRadius = 16;   // px
    static constexpr qreal kBadgeRadius = 7;     // px, the account picture over a community picture
    static constexpr int kNoIdentityCircle = 32; // px

    struct Inputs
    {
        home::UserPanelInputs lines;
        std::optional<QString> hatId;
        std::optional<QString> userId;
        bool guest = false;
    };
    struct Callbacks
    {
        std::function<void()> onTap;             // avatar or name column (the status menu)
        std::function<void()> onSettings;        // the settings button
        std::function<void()> onAvatarLongPress; // a held press or secondary click on the avatar
        std::function<void()> onGuestBadge;      // the guest badge (account creation)
    };

    // The avatar's long press is timed on `timers` (not owned; it outlives the panel); the avatars
    // share `session`'s failed addresses and worn cosmetics (see UserAvatar).
    UserPanel(std::shared_ptr<RemoteImages> images, TimerSource &timers, Callbacks callbacks, QWidget *parent = nullptr,
              SessionContext *session = nullptr);

    void setInputs(const Inputs &inputs);
    const home::UserPanelLines &lines() const { return m_lines; }

    UserAvatar *avatar() const { return m_avatar; }
    UserAvatar *badgeAvatar() const { return m_badge; }
    QWidget *noIdentityAvatar() const { return m_noIdentity; }
    KitText *firstLine() const { return m_first; }
    KitText *secondLine() const { return m_second; }
    GuestBadge *guestBadge() const { return m_guestBadge; }
    QPushButton *settingsButton() const { return m_settings; }
    QWidget *nameColumn() const { return m_column; }
    // The user's banner backdrop around the row; null without an identity.
    QWidget *bannerBackdrop() const { return m_backdrop->objectName().isEmpty() ? nullptr : m_backdrop; }
    // The banner laid behind the row (with a session only).
    cosmetics::BannerBackdrop *banner() const { return m_banner; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void apply();

    Callbacks m_callbacks;
    Inputs m_inputs;
    home::UserPanelLines m_lines;
    QWidget *m_avatarBox;
    UserAvatar *m_avatar;
    UserAvatar *m_badge;
    QWidget *m_noIdentity;
    QWidget *m_column;
    KitText *m_first;
    KitText *m_second;
    GuestBadge *m_guestBadge;
    QPushButton *m_settings;
    QWidget *m_backdrop;
    cosmetics::BannerBackdrop *m_banner = nullptr;
    HeldPress *m_avatarHold;
};

class AccountAvatar : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kRadius = 50; // px
    static constexpr int kFlashMs = 350;

    AccountAvatar(std::shared_ptr<RemoteImages> images, QWidget *parent = nullptr);

    // `userId` gives the circle its colour behind the initial, the same as everywhere else.
    void setAccount(const QString &name, const std::optional<QString> &userId, const std::optional<QString> &avatarUrl,
                    const std::optional<QString> &hatId);
    // A larger count than the last one plays the flash once.
    void setStrikeCount(int count);
    UserAvatar *avatar() const { return m_avatar; }
    bool flashing() const;
    // 0 when no flash plays, up to 1 at its brightest.
    qreal flashStrength() const;

private:
    UserAvatar *m_avatar;
    QWidget *m_overlay;
    QVariantAnimation *m_flash;
    int m_strikes = 0;
};
