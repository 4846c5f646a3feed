/*
 * Holds back a purchase while the session is a guest or an e-mail address awaits verification, and
 * shows guests a notice that leads to the same upgrade dialog. The gate is a coroutine that
 * answers true only when buying may go on; for a guest it waits for the dialog and then reads the
 * token state again. The notice follows that state through a listener, so it hides or shows itself
 * as the session changes. Both routes use one prompt text and report their events with a "surface"
 * of "purchase" or "notice".
 */
#include "features/auth/guest_purchase_gate.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/decoration_painter.h"
#include "kit/theme/style_roles.h"
#include "core/api/token_manager.h"
#include "core/auth/auth_flows.h"
#include "core/auth/email_verification.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_decorations.h"
#include "core/theme/color_math.h"
#include "features/auth/guest_dialogs.h"

namespace {

constexpr auto kPromptKey = "guest_buy_sparks_prompt";
constexpr std::chrono::milliseconds kUnconfirmedToast{4000};
constexpr Glyph kLockIcon{0xe897};
constexpr int kIconSize = 20;
constexpr qreal kRadius = 12;

QString prompt()
{
    return i18n::tr(QString::fromLatin1(kPromptKey));
}

// Takes guarded pointers by value because the task runs detached: the coroutine keeps its own
// copies, and a destroyed anchor arrives at the dialog as null.
QCoro::Task<> offerUpgrade(QPointer<AppContext> app, QPointer<QWidget> anchor)
{
    if (!app)
        co_return;
    auto showing = showUpgradeAccountDialog(*app, anchor.data(), prompt());
    co_await std::move(showing);
}

} // namespace

namespace guest {

// The guest check comes first and decides alone: a guest who upgrades gets true without reaching
// the verification check below. A dismissed dialog (no value) and a cancelled one both give false.
QCoro::Task<bool> ensureCanBuy(AppContext &app, QWidget *anchor)
{
    // Taken before the wait, since the context may be gone once the dialog closes and the
    // reference could not tell.
    QPointer<AppContext> context(&app);
    if (app.tokens().isGuest()) {
        auth::track(app, QStringLiteral("guest_buy_prompt_shown"), Json{{"surface", "purchase"}});
        auto showing = showUpgradeAccountDialog(app, anchor, prompt());
        const std::optional<bool> outcome = co_await std::move(showing);
        // Upgraded, yet the session may still carry the guest claim: then it is still a guest.
        co_return outcome.value_or(false) && context && !context->tokens().isGuest();
    }
    EmailVerification &verification = app.emailVerification();
    if (verification.pendingEmail().value()) {
        verification.showAgain();
        auth::track(app, QStringLiteral("verify_email_purchase_blocked"));
        // Without an anchor there is no toast, but the purchase is still refused.
        if (ToastMessenger *toasts = anchor ? ToastMessenger::of(anchor) : nullptr)
            toasts->show(Toast{i18n::tr(QStringLiteral("sparks_error_email_not_verified")), kUnconfirmedToast});
        co_return false;
    }
    co_return true;
}

} // namespace guest

GuestBuyNotice::GuestBuyNotice(AppContext &app, QWidget *parent)
    : QWidget(parent), m_app(&app),
      m_text(new KitText(
          {}, TextStyleSpec{13.5, 500, 0, 1.35}, [] { return AppColors::onSurface(); }, KitText::Mode::wrap, this)),
      m_icon(new QWidget(this)), m_upgrade(new QPushButton(this))
{
    setButtonVariant(m_upgrade, ButtonVariant::filled);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(12);
    m_icon->setFixedSize(kIconSize, kIconSize);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    row->addWidget(m_upgrade, 0, Qt::AlignVCenter);
    connect(m_upgrade, &QPushButton::clicked, this, [this, context = QPointer<AppContext>(&app)] {
        if (context)
            auth::track(*context, QStringLiteral("guest_buy_prompt_tapped"), Json{{"surface", "notice"}});
        async::detach(offerUpgrade(context, QPointer<QWidget>(this)), "guest upgrade dialog");
    });
    retranslate();
    // The listener handles later changes; the direct call after it applies the present state, so
    // it must come once the texts and layout exist.
    app.tokens().isGuestNotifier().listen(this, [this](const bool &guest) { follow(guest); });
    follow(app.tokens().isGuest());
}

QString GuestBuyNotice::text() const
{
    return m_text->text();
}

void GuestBuyNotice::follow(bool guest)
{
    // Must be set before show(), which can run showEvent() at once, and that reads m_guest.
    m_guest = guest;
    // A notice without a parent is a window: it is hidden here but shown only by its owner.
    if (!guest)
        hide();
    else if (parentWidget())
        show();
    // Covers a notice already on screen when the session becomes a guest one, where no show event
    // follows. If show() has just announced it, the second call does nothing.
    if (guest && isVisible())
        announce();
}

void GuestBuyNotice::announce()
{
    // The exchange runs first, so the flag is set on the first call and the event is sent at most
    // once per notice, however often it is hidden and shown.
    if (std::exchange(m_announced, true) || !m_app)
        return;
    auth::track(*m_app, QStringLiteral("guest_buy_prompt_shown"), Json{{"surface", "notice"}});
}

void GuestBuyNotice::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_guest)
        announce();
}

void GuestBuyNotice::retranslate()
{
    m_text->setText(prompt());
    m_upgrade->setText(i18n::tr(QStringLiteral("upgrade_account_cta")));
}

void GuestBuyNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = AppColors::primary();
    // The half-pixel inset keeps a 1-pixel line centred on the edge inside the widget: a width of
    // 300 gives edges at 0.5 and 299.5.
    decoration::paintBox(&p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius,
                         colors::withAlpha(primary, 0.10), BorderSide{colors::withAlpha(primary, 0.40), 1});
    // m_icon is an empty child that only reserves space in the row; the lock is painted here at
    // its geometry.
    glyph::paint(&p, QRectF(m_icon->geometry()), kLockIcon, kIconSize, AppColors::primaryLight());
}

void GuestBuyNotice::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
