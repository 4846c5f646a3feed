/*
 * Checks a new password locally, sends it with the current one to the self-hosted server, then
 * either shows why that failed or leaves the screen. submit() is the synchronous half: it turns
 * away a second run through m_busy, validates the input and detaches run(), which awaits the
 * server and ends in a message or a pop. Failure releases the busy state, while success leaves it
 * set until the screen goes. In the forced form a property that refuses the pop and a swallowed
 * Escape hold the user here, so run() has to clear that property before it pops.
 */
#include "features/auth/offgrid/offgrid_change_password_screen.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>

#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/forms/form_field.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/navigation/navigator.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/shell/offgrid_service.h"
#include "core/theme/app_colors.h"
#include "features/auth/offgrid/offgrid_widgets.h"

namespace {
const TextStyleSpec kOffgridChangePasswordScreenTitleStyle{20, 600};
const TextStyleSpec kNoteStyle{14, 400};

// A base without a scheme parses as a bare path with no host; the base itself is then returned, so
// the message still names the server.
QString hostOf(const QString &base)
{
    const QString host = QUrl(base).host();
    return host.isEmpty() ? base : host;
}
} // namespace

OffgridChangePasswordScreen::OffgridChangePasswordScreen(AppContext &app, CommunityTarget server, bool forced,
                                                         QWidget *parent)
    : QWidget(parent), m_app(&app), m_server(std::move(server)), m_forced(forced),
      m_title(new KitText(
          {}, kOffgridChangePasswordScreenTitleStyle, [] { return AppColors::onSurface(); }, KitText::Mode::elide)),
      m_note(new KitText(
          {}, kNoteStyle, [] { return AppColors::textSecondary(); }, KitText::Mode::wrap)),
      m_current(new FormField(QStringLiteral("offgrid_current_password"))),
      m_new(new FormField(QStringLiteral("offgrid_new_password"))),
      m_confirm(new FormField(QStringLiteral("confirm_password"))), m_submit(new BusyButton(ButtonVariant::filled)),
      m_error(offgrid_ui::makeErrorText())
{
    setObjectName(QStringLiteral("offgrid_change_password"));
    // Held as a dynamic property on the widget; run() resets it once the server has accepted the
    // change.
    setProperty(Navigator::kRefusesPop, forced);
    m_current->setPassword(true);
    for (FormField *f : {m_new, m_confirm})
        f->input()->setEchoMode(QLineEdit::Password);
    // The toggle on the current password's field drives the other two as well, so the new password
    // and its confirmation switch together.
    connect(m_current, &FormField::passwordVisibilityToggled, this, [this](bool visible) {
        for (FormField *f : {m_new, m_confirm})
            f->input()->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    });
    // Enter walks down the form: current to new, new to confirmation, confirmation to submit().
    // qOverload picks the setFocus that takes no argument.
    connect(m_current, &FormField::submitted, m_new->input(), qOverload<>(&QWidget::setFocus));
    connect(m_new, &FormField::submitted, m_confirm->input(), qOverload<>(&QWidget::setFocus));
    connect(m_confirm, &FormField::submitted, this, [this] {
        if (!m_busy)
            submit();
    });
    connect(m_submit, &QPushButton::clicked, this, &OffgridChangePasswordScreen::submit);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 12, 16, 12);
    bar->addWidget(m_title);
    outer->addLayout(bar);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    auto *page = new QWidget;
    auto *centring = new QHBoxLayout(page);
    centring->setContentsMargins(32, 32, 32, 32);
    auto *columnHost = new QWidget;
    columnHost->setMaximumWidth(kMaxWidth);
    auto *column = new QVBoxLayout(columnHost);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Equal stretches above and below centre the form when the page is taller than it; in a low
    // window they shrink to nothing and the area scrolls.
    column->addStretch(1);
    column->addWidget(m_note);
    column->addSpacing(24);
    column->addWidget(m_current);
    column->addSpacing(16);
    column->addWidget(m_new);
    column->addSpacing(16);
    column->addWidget(m_confirm);
    column->addSpacing(24);
    column->addWidget(m_submit);
    column->addSpacing(16);
    column->addWidget(m_error);
    column->addStretch(1);
    centring->addStretch(1);
    // The factor of 100 against 1 gives the column nearly all the width until it reaches
    // kMaxWidth, then the side stretches share the rest. At a page width of 1000 the margins leave
    // 936, the column takes 420 and each side gets 258.
    centring->addWidget(columnHost, 100);
    centring->addStretch(1);
    scroll->setWidget(page);
    // Has to follow setWidget(), which turns auto-fill on for the widget it receives; the page
    // would otherwise paint over the background from paintEvent().
    page->setAutoFillBackground(false);
    retranslate();
}

QString OffgridChangePasswordScreen::errorText() const
{
    // isHidden() tests the label's own flag, so the text is reported even while the screen itself
    // is not on show.
    return m_error->isHidden() ? QString() : m_error->text();
}

// Length is judged before equality, so a 7-character password is reported as too short even if the
// confirmation differs too. Both bounds are inclusive: 8 and 256 pass. size() counts UTF-16 units,
// so an emoji outside the basic plane counts as two.
QString OffgridChangePasswordScreen::checkNewPassword(const QString &password, const QString &confirmation)
{
    if (password.size() < kMinPassword)
        return QStringLiteral("password_too_short");
    if (password.size() > kMaxPassword)
        return QStringLiteral("password_too_long");
    if (password != confirmation)
        return QStringLiteral("passwords_no_match");
    return {};
}

void OffgridChangePasswordScreen::setError(const QString &error)
{
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}

void OffgridChangePasswordScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setBusy(busy);
}

void OffgridChangePasswordScreen::submit()
{
    // The button's click arrives here directly, without the busy test that the Enter handler
    // makes.
    if (m_busy)
        return;
    // Read once, so the text that is checked is also the text that is sent.
    const QString next = m_new->text();
    if (const QString key = checkNewPassword(next, m_confirm->text()); !key.isEmpty()) {
        setError(i18n::tr(key));
        return;
    }
    // Busy is set before the task starts, so another Enter or click during the wait is turned
    // away.
    setBusy(true);
    setError({});
    async::detach(this, run(m_current->text(), next), "offgrid password change");
}

// Both passwords are taken by value because a coroutine keeps its parameters in its frame;
// references to submit()'s locals would dangle after the first suspension.
QCoro::Task<> OffgridChangePasswordScreen::run(QString current, QString next)
{
    async::OwnerGuard guard(this);
    auto changing = caught([&] {
        // Thrown inside the callable, so a vanished context arrives in outcome.error just as a
        // failed request does.
        if (!m_app)
            throw std::runtime_error("the application context has gone");
        return m_app->offgrid().changePassword(m_server, std::move(current), std::move(next));
    });
    const Caught<void> outcome = co_await std::move(changing);
    QString error;
    if (outcome.error) {
        const RequestFailure failure = describeFailure(outcome.error);
        // Three known codes get a translated text. An absent code becomes an empty string, matches
        // none of them and falls to the last branch, which shows the refusal's own text or, if
        // that is empty, a generic one.
        if (const std::optional<ApiException> &refusal = failure.refusal) {
            const QString code = refusal->code.value_or(QString());
            if (code == QLatin1String("INVALID_CREDENTIALS"))
                error = i18n::tr(QStringLiteral("offgrid_current_password_wrong"));
            else if (code == QLatin1String("PASSWORD_TOO_SHORT"))
                error = i18n::tr(QStringLiteral("password_too_short"));
            else if (code == QLatin1String("PASSWORD_TOO_LONG"))
                error = i18n::tr(QStringLiteral("password_too_long"));
            else
                error = refusal->error.isEmpty() ? i18n::tr(QStringLiteral("error_prefix")) : refusal->error;
        } else {
            qCInfo(lcAuth).noquote() << QStringLiteral("[auth] offgrid password change failed: ") +
                                            async::describe(outcome.error);
            error = i18n::trArgs(QStringLiteral("offgrid_err_unknown"),
                                 {{QStringLiteral("host"), hostOf(m_server.baseUrl)}});
        }
    }
    if (!guard)
        co_return;
    // Releasing the busy state lets the user correct the input and try again; the fields keep what
    // was typed.
    if (!error.isEmpty()) {
        setError(error);
        setBusy(false);
        co_return;
    }
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show({i18n::tr(QStringLiteral("offgrid_password_changed")), kToastDuration});
    // While this property is true the pop below is refused. It is cleared before changed() goes
    // out, so a receiver that pops the screen is not refused either.
    setProperty(Navigator::kRefusesPop, false);
    Q_EMIT changed();
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop();
}

void OffgridChangePasswordScreen::keyPressEvent(QKeyEvent *event)
{
    // Accepting the event ends it here; an ignored key would travel on to the parent widgets,
    // where Escape may mean going back.
    if (m_forced && event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OffgridChangePasswordScreen::retranslate()
{
    m_title->setText(i18n::tr(QStringLiteral("offgrid_change_password")));
    m_note->setText(i18n::tr(QStringLiteral("offgrid_must_change_password")));
    m_submit->setText(i18n::tr(QStringLiteral("offgrid_change_password")));
}

void OffgridChangePasswordScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The scroll area and the page leave their backgrounds unfilled, so this colour shows through
    // them.
    p.fillRect(rect(), AppColors::background());
}

void OffgridChangePasswordScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
