/*
 * Draws the e-mail confirmation banner from the state held in EmailVerification and passes button
 * clicks back to it or to the browser. Changes of the pending address, the dismissal and the
 * cooldown arrive through listeners and end in refresh(), which reads the state afresh and
 * rewrites visibility, texts and button states. The widget itself keeps just the outcome of the
 * last resend and a one-second timer that is started again while the cooldown runs. The host
 * stacks the banner over the app's content, which gets the whole height while the banner is
 * hidden.
 */
#include "features/auth/verify_email_banner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/theme/style_roles.h"
#include "core/analytics/analytics.h"
#include "core/api/request_failure.h"
#include "core/auth/auth_flows.h"
#include "core/auth/email_verification.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "core/utils/links/open_link.h"

namespace {
constexpr Glyph kMailIcon{0xe158};
constexpr Glyph kOpenIcon{0xe89e};
constexpr Glyph kCloseIcon{0xe5cd};
constexpr std::chrono::seconds kTick{1};

// Held per process and not per widget, so a banner built a second time does not report its first
// showing again.
bool &bannerShownOnce()
{
    static bool shown = false;
    return shown;
}

// Takes the address by value: the coroutine frame then owns it, and the reference in the lambda
// stays valid across the wait. It touches no widget, so it may finish after the banner is gone.
QCoro::Task<> openInbox(QString url)
{
    auto task = caught([&url] { return links::launchExternal(QUrl(url)); });
    const Caught<bool> launched = co_await std::move(task);
    const std::exception_ptr error = launched.error;
    if (error)
        qCInfo(lcLinks).noquote() << QStringLiteral("[link] inbox not opened: ") + logsafe::text(failureText(error));
}

class GlyphBox : public QWidget
{
public:
    GlyphBox(Glyph glyph, int size, QWidget *parent) : QWidget(parent), m_glyph(glyph), m_size(size)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        glyph::paint(&p, QRectF(rect()), m_glyph, m_size, AppColors::primaryLight());
    }

private:
    Glyph m_glyph;
    int m_size;
};
} // namespace

VerifyEmailBanner::VerifyEmailBanner(AppContext &app, QWidget *parent)
    : QWidget(parent), m_app(app), m_verification(app.emailVerification()),
      m_title(new KitText(
          {}, TextStyleSpec{14, 700}, [] { return AppColors::pick(QColor(Qt::white), QColor::fromRgba(0xFF1E1F22)); },
          KitText::Mode::elide, this)),
      m_detail(new KitText(
          {}, TextStyleSpec{13, 400, 0, 1.3},
          [this] { return m_failed ? AppColors::dangerSoft() : AppColors::textSecondary(); }, KitText::Mode::wrap,
          this)),
      m_icon(new GlyphBox(kMailIcon, 22, this)),
      m_inbox(new GlyphButton(QString(), kOpenIcon, 16, ButtonVariant::text, this)), m_resend(new QPushButton(this)),
      m_close(new GlyphButton(QString(), kCloseIcon, 18, ButtonVariant::text, this)), m_actions(new QWidget(this))
{
    // The banner keeps the height its layout asks for; the host's spare height goes to the
    // content.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_detail->setMaximumHeight(36); // two lines
    static_cast<GlyphButton *>(m_inbox)->setForegroundRole([] { return AppColors::primaryLight(); });
    static_cast<GlyphButton *>(m_close)->setForegroundRole([] { return AppColors::textSecondary(); });
    setButtonVariant(m_resend, ButtonVariant::filled);

    m_actionsRow = new QHBoxLayout(m_actions);
    m_actionsRow->setContentsMargins(0, 0, 0, 0);
    m_actionsRow->setSpacing(8);
    m_actionsRow->addWidget(m_inbox);
    m_actionsRow->addWidget(m_resend);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 6, 8);
    column->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(m_icon, 0, Qt::AlignVCenter);
    top->addLayout(texts, 1);
    top->addWidget(m_close, 0, Qt::AlignVCenter);
    m_topRow = top;
    column->addLayout(top);
    // Puts the actions into a layout for the first time and matches the initial m_oneRow. It needs
    // m_topRow and the column in place, and resizeEvent() would not do it, since that acts on a
    // change alone.
    arrange(true);

    connect(m_close, &QPushButton::clicked, this, [this] {
        auth::track(m_app, QStringLiteral("verify_email_banner_dismissed"));
        m_verification.dismiss();
    });
    connect(m_resend, &QPushButton::clicked, this,
            [this] { async::detach(this, resend(), "resending a confirmation"); });
    // The link is worked out again from the address pending at the click. Without a match the
    // click ends before it is tracked.
    connect(m_inbox, &QPushButton::clicked, this, [this] {
        const auto link = auth::inboxFor(m_verification.pendingEmail().value().value_or(QString()));
        if (!link)
            return;
        auth::track(m_app, QStringLiteral("verify_email_open_inbox_tapped"), Json{{"provider", link->label}});
        async::detach(openInbox(link->url), "opening the inbox");
    });
    // A "sent" or failure text belongs to the previous address, so both flags are cleared before
    // the redraw.
    m_verification.pendingEmail().listen(this, [this](const std::optional<QString> &) {
        m_sent = false;
        m_failed = false;
        refresh();
    });
    m_verification.dismissed().listen(this, [this](const bool &) { refresh(); });
    m_verification.resendCooldownUntil().listen(this, [this](const std::optional<qint64> &) { onCooldown(); });
    // Covers a cooldown that was already running when the banner was built, and does the first
    // refresh().
    onCooldown();
}

VerifyEmailBanner::~VerifyEmailBanner()
{
    if (m_ticker)
        m_ticker->cancel();
}

QString VerifyEmailBanner::detailText() const
{
    return m_detail->text();
}

bool VerifyEmailBanner::isTicking() const
{
    return m_ticker && m_ticker->isActive();
}

void VerifyEmailBanner::arrange(bool oneRow)
{
    m_oneRow = oneRow;
    auto *column = static_cast<QVBoxLayout *>(layout());
    // The actions may sit in either layout; removing them from the one that does not hold them has
    // no effect.
    column->removeWidget(m_actions);
    m_topRow->removeWidget(m_actions);
    if (oneRow) {
        m_actionsRow->setContentsMargins(0, 0, 0, 0);
        // The index is looked up after the removal: with icon 0, texts 1 and close 2, the actions
        // go in at 2 and close moves to 3.
        m_topRow->insertWidget(m_topRow->indexOf(m_close), m_actions, 0, Qt::AlignVCenter);
    } else {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Contents margins are physical sides that Qt does not mirror, so they are swapped by
        // hand. The 34 px on the leading side are the 22 px icon plus the 12 px gap after it.
        m_actionsRow->setContentsMargins(rtl ? 10 : 34, 0, rtl ? 34 : 10, 0);
        column->addWidget(m_actions, 0, Qt::AlignTrailing);
    }
}

void VerifyEmailBanner::resizeEvent(QResizeEvent *event)
{
    const bool oneRow = width() >= kOneRowWidth;
    // Rearranging invalidates the layout, so it is done just when the width crosses the limit: 599
    // px gives two rows, 600 px gives one.
    if (oneRow != m_oneRow)
        arrange(oneRow);
    QWidget::resizeEvent(event);
}

QCoro::Task<> VerifyEmailBanner::resend()
{
    // Either the context or the banner can go away during the wait, so each has its own guard:
    // this pointer for tracking, the OwnerGuard for the members.
    const QPointer<AppContext> app(&m_app);
    auth::track(*app, QStringLiteral("verify_email_resend_tapped"));
    m_failed = false;
    refresh();
    async::OwnerGuard guard(this);
    auto task = caught([this] { return m_verification.resend(); });
    const Caught<void> resent = co_await std::move(task);
    const std::exception_ptr error = resent.error;
    // Comes before the guard check, so a failure is still tracked when the banner was destroyed
    // meanwhile.
    if (error && app)
        auth::track(*app, QStringLiteral("email_confirmation_resend_failed"),
                    Json{{"source", "banner"}, {"reason", Analytics::sanitizeAuthError(error)}});
    if (!guard)
        co_return;
    m_sent = !error;
    m_failed = bool(error);
    refresh();
}

void VerifyEmailBanner::onCooldown()
{
    // The old timer is cancelled first; otherwise a changed cooldown would leave two chains of
    // ticks running side by side.
    if (m_ticker) {
        m_ticker->cancel();
        m_ticker.reset();
    }
    if (m_verification.secondsLeft() > 0)
        m_ticker = m_app.timers().start(this, kTick, [this] { tick(); });
    refresh();
}

// Each firing starts the next one while seconds remain. With 1 left it goes on; at 0 it starts
// none, and the refresh() below enables the button again.
void VerifyEmailBanner::tick()
{
    m_ticker.reset();
    if (m_verification.secondsLeft() > 0)
        m_ticker = m_app.timers().start(this, kTick, [this] { tick(); });
    refresh();
}

void VerifyEmailBanner::refresh()
{
    const std::optional<QString> email = m_verification.pendingEmail().value();
    const bool shown = m_verification.bannerVisible();
    setVisible(shown);
    if (!shown || !email)
        return;
    // The exchange sets the flag and returns its old value, so the event goes out on the first
    // pass that gets here, past the return for a hidden banner.
    if (!std::exchange(bannerShownOnce(), true))
        auth::track(m_app, QStringLiteral("verify_email_banner_shown"));
    m_title->setText(i18n::tr(QStringLiteral("verify_email_banner")));
    if (m_failed)
        m_detail->setText(i18n::tr(QStringLiteral("join_something_wrong")));
    else
        m_detail->setText(
            i18n::trArgs(m_sent ? QStringLiteral("verify_email_sent") : QStringLiteral("verify_email_banner_detail"),
                         {{QStringLiteral("email"), *email}}));
    // The text colour depends on m_failed, which the label reads through its colour function, so a
    // repaint is requested here.
    m_detail->update();
    const auto inbox = auth::inboxFor(*email);
    m_inbox->setVisible(inbox.has_value());
    if (inbox)
        m_inbox->setText(
            i18n::trArgs(QStringLiteral("verify_email_open_inbox"), {{QStringLiteral("provider"), inbox->label}}));
    // Read once, so that the enabled state and the label cannot disagree when a second passes
    // between them.
    const int seconds = m_verification.secondsLeft();
    m_resend->setEnabled(seconds == 0);
    m_resend->setText(seconds == 0 ? i18n::tr(QStringLiteral("verify_email_resend"))
                                   : i18n::trArgs(QStringLiteral("verify_email_resend_wait"),
                                                  {{QStringLiteral("seconds"), QString::number(seconds)}}));
    m_close->setToolTip(i18n::tr(QStringLiteral("verify_email_dismiss")));
    m_close->setAccessibleName(i18n::tr(QStringLiteral("verify_email_dismiss")));
}

void VerifyEmailBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor primary = AppColors::primary();
    // The 16 % tint is blended over the panel colour before filling, and a one-pixel line closes
    // the bottom edge.
    p.fillRect(rect(), colors::over(colors::withAlpha(primary, 0.16), AppColors::panelBackground()));
    p.fillRect(QRect(0, height() - 1, width(), 1), colors::withAlpha(primary, 0.45));
}

void VerifyEmailBanner::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

// Adding both widgets to the column makes the host their parent, so the content is deleted with
// it.
VerifyEmailBannerHost::VerifyEmailBannerHost(AppContext &app, QWidget *child, QWidget *parent)
    : QWidget(parent), m_banner(new VerifyEmailBanner(app, this)), m_child(child)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_banner);
    column->addWidget(child, 1);
}
