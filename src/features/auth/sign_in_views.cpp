/*
 * Draws and drives the parts of the sign-in pages around the forms: consent texts with links to
 * the legal pages, the agreement checkbox, a dashed button, the guest limit notice and the button
 * that requests a confirmation mail again. Widgets that translate their own text set it again in
 * changeEvent(). The resend part also has a state that changes with time: send() records the
 * outcome, tick() runs the countdown from it, and refresh() and retranslate() bring both to the
 * screen.
 */
#include "features/auth/sign_in_views.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/analytics/analytics.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/auth/auth_flows.h"
#include "core/auth/email_verification.h"
#include "core/auth/sign_in_rules.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/env.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_decorations.h"
#include "core/theme/color_math.h"
#include "core/utils/links/open_link.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/decoration_painter.h"
#include "kit/theme/style_roles.h"

namespace auth {

namespace {
constexpr auto kDefaultLegalSite = "https://vebrin.chat";

// The address is a value parameter, so the copy lives in the coroutine and the lambda's reference
// to it stays valid across the wait. A throw and a plain refusal both end in one log line; the
// user is told nothing.
QCoro::Task<> launchLegalPage(QUrl url)
{
    auto task = caught([&url] { return links::launchExternal(url); });
    const Caught<bool> launched = co_await std::move(task);
    const std::exception_ptr error = launched.error;
    const bool opened = launched.value.value_or(false);
    if (error || !opened)
        qCInfo(lcLinks).noquote() << QStringLiteral("[link] legal page not opened: ") + logsafe::url(url) +
                                         (error ? QStringLiteral(" (") + logsafe::text(failureText(error)) +
                                                      QLatin1Char(')')
                                                : QString());
}
} // namespace

// Slashes at the end of the configured site are cut, so path has to bring its own: a site ending
// in two slashes plus "/terms" is joined with exactly one. An unset or empty variable gives the
// built-in site.
QString legalPageUrl(const QString &path)
{
    QString site = env(QStringLiteral("LEGAL_SITE_URL"));
    if (site.isEmpty())
        site = QString::fromLatin1(kDefaultLegalSite);
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site + path;
}

void openLegalPage(const QString &path)
{
    // Started without an owner, unlike TermsLine::openLink(), so the launch is not tied to the
    // calling page.
    async::detach(launchLegalPage(QUrl(legalPageUrl(path))), "opening a legal page");
}

} // namespace auth

namespace {
// The links of a consent text: tr(prefixKey), the terms link, tr("and"), the privacy link.
QString consentHtml(const QString &prefixKey)
{
    // The colour is written into the markup, so the text must be built again when the palette
    // changes; TermsLine does this in changeEvent().
    const QString link = AppColors::primaryLight().name();
    // The links hold bare paths, which the click handler completes with legalPageUrl(). All values
    // go into one arg() call, so a percent sign in a translation is not taken for a place marker.
    // The label is escaped because the text is read as HTML.
    const auto anchor = [&link](const char *path, const char *key) {
        return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:underline;\">%3</a>")
            .arg(QLatin1String(path), link, i18n::tr(QLatin1String(key)).toHtmlEscaped());
    };
    QString html;
    if (!prefixKey.isEmpty())
        html += i18n::tr(prefixKey).toHtmlEscaped() + QLatin1Char(' ');
    return html + anchor("/terms", "terms_link") + QLatin1Char(' ') + i18n::tr(QStringLiteral("and")).toHtmlEscaped() +
           QLatin1Char(' ') + anchor("/privacy", "privacy_link");
}

void styleSmallText(QLabel *label, const QColor &color, qreal size)
{
    QFont font = label->font();
    font.setPixelSize(int(size));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}
} // namespace

// ---- TermsLine

TermsLine::TermsLine(QString prefixKey, Qt::Alignment alignment, QWidget *parent)
    : QLabel(parent), m_prefixKey(std::move(prefixKey))
{
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setAlignment(alignment | Qt::AlignVCenter);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Must stay off: the links are only paths, and with this on QLabel would try to open them
    // itself instead of emitting linkActivated.
    setOpenExternalLinks(false);
    connect(this, &QLabel::linkActivated, this, [this](const QString &path) {
        async::detach(this, openLink(auth::legalPageUrl(path)), "opening a legal page");
    });
    retranslate();
}

// Can finish after the label is destroyed, so the guard is tested before this is used to find the
// toast messenger. Nothing is shown after a successful open or where no messenger is found.
QCoro::Task<> TermsLine::openLink(QString url)
{
    async::OwnerGuard guard(this);
    // Without a browser the address is copied; the toast says so and shows it.
    auto opening = links::openExternalLink(nullptr, url);
    const bool opened = co_await std::move(opening);
    if (opened || !guard)
        co_return;
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show(Toast{i18n::trArgs(QStringLiteral("browser_not_opened_copied"), {{QStringLiteral("url"), url}})});
}

void TermsLine::retranslate()
{
    styleSmallText(this, AppColors::textSecondary(), 12);
    setText(consentHtml(m_prefixKey));
}

void TermsLine::changeEvent(QEvent *event)
{
    // styleSmallText() sets the palette and so can raise a PaletteChange itself. That ends because
    // the second run sets the same colour; one that differed on each call would loop.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        retranslate();
    QLabel::changeEvent(event);
}

// ---- TermsCheck

TermsCheck::TermsCheck(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setText(i18n::tr(QStringLiteral("agree_to_terms_prefix")));
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
}

QSize TermsCheck::sizeHint() const
{
    // Matches paintEvent(): the box, a gap of 10 and the text, with a little slack. The hint
    // depends on the text, hence updateGeometry() after a language change.
    return {kBox + 10 + fontMetrics().horizontalAdvance(text()) + 2, kBox + 4};
}

void TermsCheck::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);
    const QRectF box(1, (height() - kBox) / 2.0, kBox, kBox);
    if (isChecked()) {
        p.setPen(QPen(AppColors::primary(), 1.5));
        p.setBrush(QBrush(AppDecorations::primaryButtonGradient().toGradient()));
        // Inset by half of the 1.5 px pen, so the stroke stays inside the box.
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
        glyph::paint(&p, box, Glyph{0xe5ca}, 15, Qt::white);
    } else {
        p.setPen(QPen(AppColors::divider(), 1.5));
        p.setBrush(AppColors::inputFill());
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
    p.setPen(AppColors::textSecondary());
    p.drawText(QRectF(kBox + 10, 0, width() - kBox - 10, height()), Qt::AlignVCenter | Qt::AlignLeading, text());
}

void TermsCheck::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        setText(i18n::tr(QStringLiteral("agree_to_terms_prefix")));
        updateGeometry();
    }
    QAbstractButton::changeEvent(event);
}

// ---- DashedBorderButton

DashedBorderButton::DashedBorderButton(Glyph icon, QWidget *parent) : QAbstractButton(parent), m_icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    setFont(f);
}

QSize DashedBorderButton::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + 80, kHeight};
}

void DashedBorderButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);
    // The half pixel puts the 1 px line on pixel centres, where it is drawn sharp and inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Painted first, so the outline lies on top. Pressed wins over hovered, and a disabled button
    // gets neither.
    if (isEnabled() && (underMouse() || isDown()))
        decoration::paintBox(&p, box, kRadius, isDown() ? AppColors::selected() : AppColors::hover());
    // Dashes of 5 starting every 9 along the outline.
    QPen pen(AppColors::divider(), 1);
    // The pattern counts in pen widths, which equal pixels here only because the pen is 1 wide.
    pen.setDashPattern({5, 4});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath outline;
    outline.addRoundedRect(box, kRadius, kRadius);
    p.drawPath(outline);
    if (hasFocus()) {
        p.setPen(QPen(AppColors::primary(), 1.5));
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    }
    const QColor ink = AppColors::onSurface();
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const qreal iconSize = 20;
    // Icon, gap and text are centred as one group: with a width of 300 and a text of 100, total is
    // 128, the icon starts at 86 and the text at 114.
    const qreal total = iconSize + 8 + textWidth;
    const qreal x = (width() - total) / 2.0;
    glyph::paint(&p, QRectF(x, (height() - iconSize) / 2.0, iconSize, iconSize), m_icon, iconSize, ink);
    p.setPen(ink);
    p.drawText(QRectF(x + iconSize + 8, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- GuestRateLimitNotice

GuestRateLimitNotice::GuestRateLimitNotice(std::chrono::seconds wait, std::function<void()> onCreateAccount,
                                           QWidget *parent)
    : QWidget(parent), m_wait(wait),
      m_text(new KitText(
          {}, TextStyleSpec{13.5, 500, 0, 1.35}, [] { return AppColors::onSurface(); }, KitText::Mode::wrap, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(10);
    // An empty widget that only keeps room for the icon. paintEvent() draws the glyph at 12, 10,
    // which are the row's left and top margins, so the two must change together.
    auto *icon = new QWidget(this);
    icon->setFixedSize(20, 20);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    if (onCreateAccount) {
        m_createAccount = new QPushButton(this);
        setButtonVariant(m_createAccount, ButtonVariant::text);
        // The callback is copied into the lambda, since the parameter is gone once the constructor
        // returns.
        connect(m_createAccount, &QPushButton::clicked, this, [onCreateAccount] { onCreateAccount(); });
        row->addWidget(m_createAccount, 0, Qt::AlignVCenter);
    }
    retranslate();
}

QString GuestRateLimitNotice::text() const
{
    return m_text->text();
}

void GuestRateLimitNotice::retranslate()
{
    // Built from the wait given at construction; nothing here counts it down.
    m_text->setText(auth::guestStartFailureMessage(auth::GuestStart{false, false, m_wait}));
    if (m_createAccount)
        m_createAccount->setText(i18n::tr(QStringLiteral("create_account")));
}

void GuestRateLimitNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor danger = AppColors::danger();
    decoration::paintBox(&p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, colors::withAlpha(danger, 0.10),
                         BorderSide{colors::withAlpha(danger, 0.45), 1});
    glyph::paint(&p, QRectF(12, 10, 20, 20), Glyph{0xe425}, 20, AppColors::dangerSoft());
}

void GuestRateLimitNotice::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// ---- ResendConfirmation

namespace {
constexpr qint64 kSecondMs = 1000; // the countdown's step
} // namespace

ResendConfirmation::ResendConfirmation(AppContext &app, QString email, QString source, QWidget *parent)
    : QWidget(parent), m_app(&app), m_email(std::move(email)), m_source(std::move(source)),
      m_button(new QPushButton(this)),
      m_sentText(new KitText(
          {}, TextStyleSpec{13, 500, 0, 1.35}, [] { return AppColors::success(); }, KitText::Mode::wrap, this)),
      m_failedText(new KitText(
          {}, TextStyleSpec{13, 500, 0, 1.35}, [] { return AppColors::danger(); }, KitText::Mode::wrap, this))
{
    setButtonVariant(m_button, ButtonVariant::outlined);
    m_button->setMinimumHeight(44);
    m_sentText->setAlignment(Qt::AlignHCenter);
    m_failedText->setAlignment(Qt::AlignHCenter);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_sentText);
    column->addWidget(m_button);
    column->addWidget(m_failedText);
    connect(m_button, &QPushButton::clicked, this, [this] { async::detach(this, send(), "resending a confirmation"); });
    retranslate();
    refresh();
}

ResendConfirmation::~ResendConfirmation()
{
    // A pending timer would call tick() on this widget, so it is cancelled first.
    stopTicking();
}

int ResendConfirmation::secondsLeft() const
{
    if (!m_app)
        return 0;
    // Worked out from the end time and the clock, not by counting ticks, so a late timer does not
    // shift the end. Without a context the wait counts as over.
    return EmailVerification::secondsLeft(m_waitUntil, m_app->nowMs());
}

void ResendConfirmation::stopTicking()
{
    if (m_ticker)
        m_ticker->cancel();
    m_ticker.reset();
}

// Called by send() and then by its own timer. Each run drops the old timer, so at most one is
// pending, then plans the next or ends the wait, and last brings texts and visibility up to date.
void ResendConfirmation::tick()
{
    stopTicking();
    if (m_waitUntil && m_app) {
        const qint64 left = *m_waitUntil - m_app->nowMs();
        if (left > 0) {
            // The next change of the whole seconds shown.
            const qint64 untilChange = left % kSecondMs == 0 ? kSecondMs : left % kSecondMs;
            // With 3400 ms left the timer is set to 400 ms, which leads to 3000 left, and from
            // there to 1000 each time, so the runs fall on whole seconds.
            m_ticker = m_app->timers().start(this, std::chrono::milliseconds(untilChange), [this] { tick(); });
        } else {
            // The wait is over: the notice goes and the button is back.
            m_waitUntil.reset();
            m_wait.reset();
            m_failed = false;
        }
    }
    retranslate();
    refresh();
}

QCoro::Task<> ResendConfirmation::send()
{
    const QString email = m_email.trimmed();
    if (email.isEmpty() || m_sending || !m_app)
        co_return;
    m_sending = true;
    m_failed = false;
    refresh();
    async::OwnerGuard guard(this);
    const QString source = m_source;
    const QPointer<AppContext> app = m_app;
    auto task = caught([&] { return auth::requestConfirmationResend(m_app->session().api().coreApi, email); });
    const Caught<void> resent = co_await std::move(task);
    const std::exception_ptr error = resent.error;
    std::optional<std::chrono::seconds> wait;
    // Asked again too soon: the service says how long to wait.
    if (const RequestFailure failure = describeFailure(error); failure.isRefusal(429))
        wait = failure.refusal->retryAfter.value_or(std::chrono::seconds(0));
    // The outcome is tracked even if the widget was closed meanwhile, provided the context is
    // still alive; hence the local copies instead of the members.
    if (app && error)
        auth::track(*app, QStringLiteral("email_confirmation_resend_failed"),
                    Json{{"source", source}, {"reason", Analytics::sanitizeAuthError(error)}});
    else if (app)
        auth::track(*app, QStringLiteral("email_confirmation_resent"), Json{{"source", source}});
    if (!guard)
        co_return;
    m_sent = !error;
    m_failed = bool(error);
    m_wait = wait;
    m_waitUntil.reset();
    // A wait of 30 s sets the end 30000 ms from now. A refusal that names no time leaves m_wait at
    // 0 and sets no end: no countdown starts, the button can be used at once and retranslate()
    // picks the text for that case.
    if (wait && wait->count() > 0 && m_app)
        m_waitUntil = m_app->nowMs() + std::chrono::duration_cast<std::chrono::milliseconds>(*wait).count();
    // Cleared before tick(), whose refresh() would otherwise leave the button disabled.
    m_sending = false;
    tick();
}

QString ResendConfirmation::noticeText() const
{
    return m_failedText->isHidden() ? QString() : m_failedText->text();
}

// After a success the confirmation text takes the place of the button. After a failure the button
// stays, disabled while seconds remain, with the failure text below it.
void ResendConfirmation::refresh()
{
    m_sentText->setVisible(m_sent);
    m_button->setVisible(!m_sent);
    m_button->setEnabled(!m_sending && secondsLeft() == 0);
    m_failedText->setVisible(!m_sent && m_failed);
}

void ResendConfirmation::retranslate()
{
    m_button->setText(i18n::tr(QStringLiteral("resend_confirmation")));
    m_sentText->setText(i18n::tr(QStringLiteral("confirmation_resent")));
    // Goes from the most to the least exact: seconds left, a refusal for asking too soon without a
    // running wait, any other failure. The text is set even while hidden; refresh() decides
    // whether it shows.
    if (const int seconds = secondsLeft(); seconds > 0)
        m_failedText->setText(i18n::trArgs(QStringLiteral("resend_confirmation_wait"),
                                           {{QStringLiteral("seconds"), QString::number(seconds)}}));
    else if (m_wait)
        m_failedText->setText(i18n::tr(QStringLiteral("resend_confirmation_wait_now")));
    else
        m_failedText->setText(i18n::tr(QStringLiteral("join_something_wrong")));
}

void ResendConfirmation::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
