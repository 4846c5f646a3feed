/*
 * Shows a one-field form and swaps it for a confirmation once the request has been accepted. Both
 * the button and Enter in the field start sendResetLink, which records its progress in m_sending,
 * m_sent and m_error and then calls refresh. refresh is the one place that turns those three into
 * widget state, so code that changes them must call it. Texts are set apart from that, in
 * retranslate, which runs again when the language changes.
 */
#include "features/auth/forgot_password_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/forms/form_field.h"
#include "kit/navigation/navigator.h"
#include "kit/theme/style_roles.h"
#include "core/auth/auth_flows.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

namespace {
constexpr int kBoxWidth = 400;
}

// The widgets are made without a parent here; adding them to the layouts below gives them one, and
// so an owner.
ForgotPasswordScreen::ForgotPasswordScreen(AppContext &app, QWidget *parent)
    : QWidget(parent), m_app(&app), m_email(new FormField(QStringLiteral("email"))),
      m_send(new GamifiedPrimaryButton(QString())), m_back(new QPushButton),
      m_title(new KitText(
          QStringLiteral("Vebrin"), TextStyleSpec{32, 800}, [] { return AppColors::onSurface(); },
          KitText::Mode::elide)),
      m_subtitle(new KitText({}, TextStyleSpec{15, 400}, [] { return AppColors::textSecondary(); })),
      m_sentText(
          new KitText({}, TextStyleSpec{14, 500, 0, 1.35}, [] { return AppColors::statusText(AppColors::success()); })),
      m_errorText(
          new KitText({}, TextStyleSpec{14, 500, 0, 1.35}, [] { return AppColors::statusText(AppColors::danger()); })),
      m_entry(new QWidget)
{
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto *box = new QWidget;
    box->setMaximumWidth(kBoxWidth);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    for (KitText *t : {m_title, m_subtitle, m_sentText, m_errorText})
        t->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_title);
    column->addSpacing(8);
    column->addWidget(m_subtitle);
    column->addSpacing(32);
    column->addWidget(m_sentText);

    auto *entry = new QVBoxLayout(m_entry);
    entry->setContentsMargins(0, 0, 0, 0);
    entry->setSpacing(0);
    m_email->input()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    entry->addWidget(m_email);
    entry->addSpacing(24);
    m_send->setInsets(QMargins(16, 16, 16, 16));
    m_send->setSizePolicy(QSizePolicy::Expanding, m_send->sizePolicy().verticalPolicy());
    entry->addWidget(m_send);
    entry->addSpacing(16);
    // The error line sits inside m_entry, so hiding the form after a success hides it as well.
    entry->addWidget(m_errorText);
    column->addWidget(m_entry);
    column->addSpacing(24);
    setButtonVariant(m_back, ButtonVariant::text);
    column->addWidget(m_back, 0, Qt::AlignHCenter);

    // The box takes its full width when the window has it (centred, not shrunk to its content).
    auto *centre = new QVBoxLayout(page);
    // The box's stretch of 100 against 1 on each side gives it nearly the whole row until it
    // reaches its maximum. In a row 1000 wide it takes 400, and the sides share the other 600.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(box, 100);
    row->addStretch(1);
    centre->addStretch(1);
    centre->addLayout(row);
    centre->addStretch(1);

    // The task is detached with this page as its owner, as is the one started by Enter below.
    m_send->setOnPressed([this] { async::detach(this, sendResetLink(), "password reset request"); });
    connect(m_email, &FormField::submitted, this,
            [this] { async::detach(this, sendResetLink(), "password reset request"); });
    // Pops only when this page is the navigator's current one and something lies beneath it.
    // Otherwise, as when the page is hosted elsewhere, the host is asked to close it.
    connect(m_back, &QPushButton::clicked, this, [this] {
        Navigator *navigator = Navigator::of(this);
        if (navigator && navigator->current() == this && navigator->canPop())
            navigator->pop();
        else
            Q_EMIT closeRequested();
    });
    auth::track(app, QStringLiteral("password_reset_requested_viewed"));
    retranslate();
    refresh();
}

QString ForgotPasswordScreen::sentText() const
{
    return m_sentText->text();
}

QCoro::Task<> ForgotPasswordScreen::sendResetLink()
{
    // A second press or Enter while a request runs is ignored, so only one is under way at a time.
    if (m_sending || !m_app)
        co_return;
    const QString email = m_email->text().trimmed();
    // An address that is blank after trimming ends here with a local error, and no request is
    // sent.
    if (email.isEmpty()) {
        auth::track(*m_app, QStringLiteral("password_reset_request_failed"), Json{{"reason", "email_missing"}});
        m_error = i18n::tr(QStringLiteral("enter_email"));
        refresh();
        co_return;
    }
    // Set before the first await, because the check at the top relies on it to turn away a second
    // call. The last result is cleared too, so an old error doesn't stand beside the running
    // request.
    m_sending = true;
    m_error.reset();
    m_sent = false;
    refresh();
    async::OwnerGuard guard(this);
    auto task = auth::requestPasswordReset(*m_app, email);
    const auth::ResetOutcome outcome = co_await std::move(task);
    // The page may have been destroyed during the await. The outcome is then dropped, and no
    // member may be touched past this point without the check.
    if (!guard)
        co_return;
    m_sending = false;
    // Both results were reset before the request, so afterwards either m_sent is true or m_error
    // holds a text.
    switch (outcome) {
    case auth::ResetOutcome::sent:
        m_sent = true;
        break;
    case auth::ResetOutcome::rateLimited:
        m_error = i18n::tr(QStringLiteral("password_reset_rate_limited"));
        break;
    case auth::ResetOutcome::failed:
        m_error = i18n::tr(QStringLiteral("password_reset_failed"));
        break;
    }
    refresh();
}

// The confirmation and the form are shown in turn, one hidden while the other is visible. The
// field is locked while sending, so the address on screen stays the one in the request.
void ForgotPasswordScreen::refresh()
{
    m_sentText->setVisible(m_sent);
    m_entry->setVisible(!m_sent);
    m_send->setLoading(m_sending);
    m_email->setEnabled(!m_sending);
    m_errorText->setText(m_error.value_or(QString()));
    m_errorText->setVisible(m_error.has_value());
}

void ForgotPasswordScreen::retranslate()
{
    m_subtitle->setText(i18n::tr(QStringLiteral("forgot_password")));
    m_sentText->setText(i18n::tr(QStringLiteral("reset_link_sent")));
    m_send->setText(i18n::tr(QStringLiteral("send_reset_link")));
    m_back->setText(i18n::tr(QStringLiteral("back_to_login")));
    if (m_error && !m_sending)
        refresh();
}

// The colour is read at each paint, so a repaint after a theme change uses the new background.
void ForgotPasswordScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::background());
}

void ForgotPasswordScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
