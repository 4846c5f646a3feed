/*
 * Draws the account strip and, separately, a larger avatar that flashes when a strike count grows.
 * In the strip, setInputs() stores its input and apply() derives texts, avatar specs, geometry,
 * visibility and cursors from it; apply() also runs at construction and on language or direction
 * changes, so it must stay repeatable. An event filter on the avatar and name widgets turns mouse
 * events into the owner's callbacks, asking the held press first so that a long press is not also
 * a tap. In AccountAvatar the overlay keeps no animation state and reads the strength from its
 * owner at each paint.
 */
#include "features/home/user_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_decorations.h"
#include "core/theme/color_math.h"
#include "kit/controls/avatar/user_avatar.h"
#include "kit/controls/badges/badges.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/gestures/held_press.h"
#include "kit/cosmetics/banner_views.h"
#include "kit/theme/app_theme.h"

namespace {
constexpr int kGap = 8;           // px between the avatar and the name column
constexpr int kBadgeGap = 6;      // px between the name and the guest badge
constexpr int kBadgeBorder = 2;   // px around the account picture badge
constexpr int kSettingsIcon = 20; // px
constexpr Glyph kPersonOutline{0xe7ff};

// The placeholder avatar of an offgrid session without a name.
class NoIdentityAvatar : public QWidget
{
public:
    explicit NoIdentityAvatar(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("user_panel_no_identity"));
        setFixedSize(UserPanel::kAvatarBox, UserPanel::kAvatarBox);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // (36 - 32) / 2 = 2 px on each side centres the circle in the avatar box.
        const qreal inset = (UserPanel::kAvatarBox - UserPanel::kNoIdentityCircle) / 2.0;
        const QRectF circle = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        p.setPen(QPen(AppColors::divider(), 1));
        p.setBrush(AppColors::cardBackground());
        p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        glyph::paint(&p, circle, kPersonOutline, 18, AppColors::textSecondary());
    }
};
} // namespace

// ---- UserPanel

UserPanel::UserPanel(std::shared_ptr<RemoteImages> images, TimerSource &timers, Callbacks callbacks, QWidget *parent,
                     SessionContext *session)
    : QWidget(parent), m_callbacks(std::move(callbacks)), m_avatarBox(new QWidget(this)),
      m_avatar(new UserAvatar(images, {}, m_avatarBox, session)),
      m_badge(new UserAvatar(images, {}, m_avatarBox, session)), m_noIdentity(new NoIdentityAvatar(m_avatarBox)),
      m_column(new QWidget(this)),
      m_first(new KitText(
          {}, TextStyleSpec{14, 700}, [] { return AppColors::onSurface(); }, KitText::Mode::elide)),
      m_second(new KitText(
          {}, TextStyleSpec{12, 400}, [] { return AppColors::textSecondary(); }, KitText::Mode::elide)),
      m_guestBadge(new GuestBadge),
      m_settings(new GlyphButton(QString(), glyphs::settings, kSettingsIcon, ButtonVariant::text)),
      m_backdrop(new QWidget(this)), m_avatarHold(new HeldPress(
                                         timers,
                                         [this] {
                                             // Callbacks may be left unset, and calling an empty
                                             // std::function throws, so each is tested before use.
                                             if (m_callbacks.onAvatarLongPress)
                                                 m_callbacks.onAvatarLongPress();
                                         },
                                         this))
{
    setObjectName(QStringLiteral("user_panel"));
    m_avatar->setObjectName(QStringLiteral("user_panel_avatar"));
    m_badge->setObjectName(QStringLiteral("user_panel_account_badge"));
    m_first->setObjectName(QStringLiteral("user_panel_name"));
    m_second->setObjectName(QStringLiteral("user_panel_second_line"));
    m_guestBadge->setObjectName(QStringLiteral("user_panel_guest_badge"));
    m_settings->setObjectName(QStringLiteral("user_panel_settings"));
    m_guestBadge->setCursor(Qt::PointingHandCursor);

    m_avatarBox->setFixedSize(kAvatarBox, kAvatarBox);
    // The row sits in the banner backdrop of the signed-in user (the row alone while they wear
    // none, and always without a session). Without an identity there is no banner at all.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (session) {
        m_banner = new cosmetics::BannerBackdrop(session->cosmetics(), timers, session->app().clock(), std::nullopt,
                                                 m_backdrop, this);
        outer->addWidget(m_banner);
    } else {
        outer->addWidget(m_backdrop);
    }
    auto *row = new QHBoxLayout(m_backdrop);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(kGap);
    row->addWidget(m_avatarBox);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *firstRow = new QHBoxLayout;
    firstRow->setSpacing(kBadgeGap);
    firstRow->addWidget(m_first, 1);
    firstRow->addWidget(m_guestBadge);
    // Nesting the row is what gives m_first and m_guestBadge their parent: they were created
    // without one, and firstRow had no widget until now.
    column->addLayout(firstRow);
    column->addWidget(m_second);
    row->addWidget(m_column, 1);
    row->addWidget(m_settings);

    // The column's children are watched as well as the column, because Qt delivers a mouse event
    // to the widget under the pointer first.
    const QList<QWidget *> tappable{m_avatar, m_noIdentity, m_column, m_first, m_second, m_guestBadge};
    for (QWidget *watched : tappable)
        watched->installEventFilter(this);
    connect(m_settings, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onSettings)
            m_callbacks.onSettings();
    });
    // Puts the panel into a consistent state for default inputs, before the first setInputs().
    apply();
}

void UserPanel::setInputs(const Inputs &inputs)
{
    m_inputs = inputs;
    apply();
}

void UserPanel::apply()
{
    // Comes first because everything below reads m_lines; eventFilter() also uses the stored
    // noIdentity to decide whether a tap counts.
    m_lines = home::userPanelLines(m_inputs.lines);
    const bool noIdentity = m_lines.noIdentity;
    m_first->setText(m_lines.first);
    m_second->setText(m_lines.second);
    // An account name is the smaller 11 px line in the secondary colour. Other text is 12 px and
    // slightly heavier, and only that kind can take the success colour.
    if (m_lines.secondIsAccountName) {
        m_second->setSpec(TextStyleSpec{11, 400});
        m_second->setColorRole([] { return AppColors::textSecondary(); });
    } else {
        m_second->setSpec(TextStyleSpec{12, 500});
        if (m_lines.secondIsSuccess)
            m_second->setColorRole([] { return AppColors::success(); });
        else
            m_second->setColorRole([] { return AppColors::textSecondary(); });
    }
    m_guestBadge->setVisible(m_inputs.guest);
    // Tooltips are set on every pass and not just once, so a language change retranslates them.
    m_guestBadge->setToolTip(i18n::tr(QStringLiteral("upgrade_account_cta")));
    m_settings->setToolTip(i18n::tr(QStringLiteral("settings")));

    // The object name doubles as state: bannerBackdrop() returns null while it is empty.
    m_backdrop->setObjectName(noIdentity ? QString() : QStringLiteral("user_panel_banner"));
    // Without an identity the id is cleared explicitly, so the banner does not keep the previous
    // user's.
    if (m_banner)
        m_banner->setUserId(noIdentity ? std::nullopt : m_inputs.userId);
    m_noIdentity->setVisible(noIdentity);
    m_avatar->setVisible(!noIdentity);
    if (!noIdentity) {
        UserAvatarSpec spec;
        spec.name = m_lines.avatarName;
        spec.userId = m_inputs.userId;
        spec.radius = kAvatarRadius;
        spec.avatarUrl = m_lines.shownAvatar;
        spec.status = m_inputs.lines.status;
        spec.hatId = m_inputs.hatId;
        spec.fitCosmetics = true;
        // The size hint and box rect read below depend on this spec, so it has to be set first.
        m_avatar->setSpec(spec);
        // The avatar's own room for its dot and hat reaches past the 36 px box: the box grows to
        // hold it, with the picture's square in the middle.
        const QSize hint = m_avatar->sizeHint();
        const QRectF square = m_avatar->boxRect();
        // Example: a 44x44 hint with a 32 px picture at (4, 6) has a wanted margin of (36 - 32) /
        // 2 = 2, so left = 2 and top = 4. The box becomes 44x44 and the avatar lands at (2 - 4 +
        // 2, 2 - 6 + 4) = (0, 0). With the picture at (0, 0) both extras are 0 and the avatar
        // moves to (2, 2). The position therefore never goes negative.
        const int left = std::max(0, int(square.left()) - (kAvatarBox - int(square.width())) / 2);
        const int top = std::max(0, int(square.top()) - (kAvatarBox - int(square.height())) / 2);
        m_avatarBox->setFixedSize(std::max(kAvatarBox, hint.width()), std::max(kAvatarBox, hint.height()));
        m_avatar->setGeometry(QRect(QPoint((kAvatarBox - int(square.width())) / 2 - int(square.left()) + left,
                                           (kAvatarBox - int(square.height())) / 2 - int(square.top()) + top),
                                    hint));
    } else {
        // Undoes any growth left from an earlier pass that had an identity.
        m_avatarBox->setFixedSize(kAvatarBox, kAvatarBox);
    }
    const bool badge = !noIdentity && m_lines.hasServerAvatar;
    m_badge->setVisible(badge);
    if (badge) {
        UserAvatarSpec spec;
        spec.name = m_inputs.lines.username.value_or(QStringLiteral("U"));
        spec.userId = m_inputs.userId;
        spec.radius = kBadgeRadius;
        spec.avatarUrl = m_inputs.lines.avatarUrl;
        m_badge->setSpec(spec);
        // At the top end corner of the large picture, 2 px outside it.
        const QSize size = m_badge->sizeHint();
        // boxRect() is relative to the avatar; the shift brings it into m_avatarBox coordinates,
        // which the badge shares as a sibling. It relies on the avatar geometry set above.
        const QRectF square = m_avatar->boxRect().translated(m_avatar->geometry().topLeft());
        const QRectF badgeSquare = m_badge->boxRect();
        // With the picture at (4, 6), 32 px wide, and a 14 px badge square at its own origin, x =
        // 36 + 2 - 14 = 24 and y = 6 - 2 = 4. Right to left, x = 4 - 2 = 2.
        const qreal x = layoutDirection() == Qt::RightToLeft ? square.left() - kBadgeBorder - badgeSquare.left()
                                                             : square.right() + kBadgeBorder - badgeSquare.right();
        m_badge->setGeometry(QRect(QPoint(int(x), int(square.top() - kBadgeBorder - badgeSquare.top())), size));
        // The badge overlaps the picture, so it must be above it in the sibling order.
        m_badge->raise();
    }
    // The arrow matches eventFilter(), which ignores left clicks while there is no identity.
    const Qt::CursorShape pointer = noIdentity ? Qt::ArrowCursor : Qt::PointingHandCursor;
    m_avatar->setCursor(pointer);
    m_column->setCursor(pointer);
    update();
}

bool UserPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The placeholder counts as the avatar, so a hold or right click works without an identity
    // even though a tap does not.
    const bool onAvatar = watched == m_avatar || watched == m_noIdentity;
    // Presses and moves only feed the hold; they are not consumed and still reach the watched
    // widget.
    if (onAvatar && event->type() == QEvent::MouseButtonPress)
        m_avatarHold->press(*static_cast<QMouseEvent *>(event));
    else if (onAvatar && event->type() == QEvent::MouseMove)
        m_avatarHold->move(*static_cast<QMouseEvent *>(event));
    if (event->type() != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // A completed hold on the avatar was its long press, not a tap.
    if (onAvatar && m_avatarHold->release(*mouse))
        return true;
    if (watched == m_guestBadge) {
        if (mouse->button() == Qt::LeftButton && m_callbacks.onGuestBadge)
            m_callbacks.onGuestBadge();
        // Consumed for any button, even without a callback. Otherwise the release could travel up
        // to m_column, which is watched too, and count as a tap there.
        return true;
    }
    if (mouse->button() == Qt::RightButton) {
        if (onAvatar && m_callbacks.onAvatarLongPress)
            m_callbacks.onAvatarLongPress();
        // A right click is consumed on the avatar only; on the name column it passes through and
        // never becomes a tap.
        return onAvatar;
    }
    if (mouse->button() == Qt::LeftButton && !m_lines.noIdentity && m_callbacks.onTap) {
        m_callbacks.onTap();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void UserPanel::paintEvent(QPaintEvent *)
{
    // The banner art behind the strip comes with the cosmetics; until then the panel alone.
    QPainter p(this);
    p.fillRect(rect(), QBrush(AppDecorations::surfaceGradient().toGradient()));
    p.fillRect(QRect(0, 0, width(), 1), AppColors::divider());
}

void UserPanel::changeEvent(QEvent *event)
{
    // The texts depend on the language and the badge's corner on the direction, so both changes
    // need a full pass.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        apply();
    QWidget::changeEvent(event);
}

// ---- AccountAvatar

namespace {
// A radial glow over the picture. Its owner is also its Qt parent, so the stored pointer is not
// left dangling while the overlay is in use.
class StrikeFlash : public QWidget
{
public:
    StrikeFlash(AccountAvatar *owner) : QWidget(owner), m_owner(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal strength = m_owner->flashStrength();
        if (strength <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient glow(QRectF(rect()).center(), width() / 2.0);
        // The centre scales with the strength (0.85 * 0.5 = 0.425 halfway through) while the rim
        // stays fully transparent, so the disc has no hard edge.
        glow.setColorAt(0, colors::withAlpha(QColor(0xFFFFF4C2), 0.85 * strength));
        glow.setColorAt(1, colors::withAlpha(QColor(0xFFF4D06A), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QRectF(rect()));
    }

private:
    AccountAvatar *m_owner;
};
} // namespace

AccountAvatar::AccountAvatar(std::shared_ptr<RemoteImages> images, QWidget *parent)
    : QWidget(parent), m_avatar(new UserAvatar(std::move(images), {}, this)), m_overlay(new StrikeFlash(this)),
      m_flash(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("account_avatar"));
    // Runs downwards, so the flash begins at its brightest and fades out.
    m_flash->setStartValue(1.0);
    m_flash->setEndValue(0.0);
    m_flash->setDuration(kFlashMs);
    connect(m_flash, &QVariantAnimation::valueChanged, m_overlay, qOverload<>(&QWidget::update));
    // One more repaint after the animation has left the running state, when flashStrength() is 0,
    // clears the last trace of glow.
    connect(m_flash, &QVariantAnimation::finished, m_overlay, qOverload<>(&QWidget::update));
    setAccount(QString(), std::nullopt, std::nullopt, std::nullopt);
}

void AccountAvatar::setAccount(const QString &name, const std::optional<QString> &userId,
                               const std::optional<QString> &avatarUrl, const std::optional<QString> &hatId)
{
    UserAvatarSpec spec;
    spec.name = name;
    spec.userId = userId;
    spec.radius = kRadius;
    spec.avatarUrl = avatarUrl;
    spec.hatId = hatId;
    spec.fitCosmetics = true;
    spec.hatGlow = true;
    m_avatar->setSpec(spec);
    const QSize size = m_avatar->sizeHint();
    // The widget takes exactly the avatar's size, which varies with the spec, so this is repeated
    // for every account.
    setFixedSize(size);
    m_avatar->setGeometry(QRect(QPoint(0, 0), size));
    // The glow covers the picture's square only, not the room around it, and is rounded outwards
    // to whole pixels.
    m_overlay->setGeometry(m_avatar->boxRect().toAlignedRect());
    m_overlay->raise();
}

void AccountAvatar::setStrikeCount(int count)
{
    // Compared with the last count, not the highest: 2, 1, 2 flashes again on the final step. The
    // stored count starts at 0, so a first call with a positive count flashes too.
    const bool grew = count > m_strikes;
    m_strikes = count;
    if (!grew)
        return;
    // start() does nothing on a running animation; stopping first makes a second growth within 350
    // ms restart at full strength.
    m_flash->stop();
    m_flash->start();
}

bool AccountAvatar::flashing() const
{
    return m_flash->state() == QAbstractAnimation::Running;
}

qreal AccountAvatar::flashStrength() const
{
    // The animation keeps a current value even when idle, so the running state decides whether it
    // counts.
    return flashing() ? m_flash->currentValue().toReal() : 0.0;
}
