/*
 * Builds the column of account buttons and runs the actions behind them as coroutines. Four of
 * them follow one path: set a busy flag, call showState() to disable the button, wait for the
 * service, then clear the flag and report through status(). An OwnerGuard is tested after the
 * waits, because the section can be destroyed meanwhile and its members must then stay untouched.
 * Which controls show depends on the offgrid and guest flags, read once in the constructor, and on
 * the address from setEmail(). A deletion that ends the account leaves through
 * endSessionAfterDeletion().
 */
#include "features/settings/account_actions_section.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/community_target.h"
#include "core/api/token_manager.h"
#include "core/auth/auth_flows.h"
#include "core/base/async.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/profile_service.h"
#include "core/settings/account_actions.h"
#include "core/theme/app_colors.h"
#include "features/auth/offgrid/offgrid_session_ui.h"
#include "features/home/account_pane.h"
#include "features/settings/change_password_dialog.h"
#include "features/settings/settings_window.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/file_pick.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/toasts/toast_messenger.h"

namespace {

constexpr Glyph kBillingGlyph{0xe8b0};
constexpr Glyph kBackToCentralGlyph{0xe9ba};

KitText *actionsHeading()
{
    return new KitText({}, TextStyleSpec{16, 800}, [] { return AppColors::onSurface(); });
}

QCoro::Task<bool> saveExportFile(QWidget *parent, QString name, QByteArray bytes)
{
    auto choosing = dialogs::pickSaveFile(parent, i18n::tr(QStringLiteral("save_file")), name);
    const std::optional<QString> path = co_await std::move(choosing);
    if (!path)
        co_return false;
    QFile file(*path);
    // QFile buffers what it is given, so a full count from write() does not prove the bytes
    // reached the file; flush() pushes them out and turns a late failure, such as a full disk,
    // into false. A short write fails too: 900 of 1000 bytes gives false. The existing content is
    // truncated as soon as open() succeeds.
    co_return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
        file.flush();
}

} // namespace

AccountActionsSection::AccountActionsSection(SessionContext &session, QWidget *parent)
    : QWidget(parent), m_session(&session), m_saveFile(saveExportFile),
      m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); }),
      m_offgrid(session.app().offgridMode()), m_guest(session.app().tokens().isGuest()), m_passwordTitle(actionsHeading()),
      m_passwordHint(new KitText({}, TextStyleSpec{13, 500}, [] { return AppColors::textSecondary(); })),
      m_password(new QPushButton), m_billingTitle(actionsHeading()),
      m_billing(new GlyphButton(QString(), kBillingGlyph, 18, ButtonVariant::outlined)), m_export(new QPushButton),
      m_dangerTitle(actionsHeading()), m_delete(new QPushButton),
      m_back(new GlyphButton(QString(), kBackToCentralGlyph, 18, ButtonVariant::outlined))
{
    setObjectName(QStringLiteral("settings_account_actions"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(10);
    column->addWidget(m_passwordTitle);
    column->addWidget(m_passwordHint);
    m_password->setObjectName(QStringLiteral("settings_change_password"));
    column->addWidget(m_password, 0, Qt::AlignLeading);
    // The choice is made at the press, not here, because the address arrives later through
    // setEmail(). Until then the button opens the change dialog.
    connect(m_password, &QPushButton::clicked, this, [this] {
        if (m_offgrid || m_email.isEmpty())
            async::detach(this, openPasswordDialog(), "password dialog");
        else
            async::detach(this, sendResetLink(), "password reset link");
    });
    column->addSpacing(8);
    column->addWidget(m_billingTitle);
    m_billing->setObjectName(QStringLiteral("billing_and_invoices"));
    column->addWidget(m_billing, 0, Qt::AlignLeading);
    connect(m_billing, &QPushButton::clicked, this, [this] { async::detach(this, openBillingPortal(), "billing portal"); });
    m_back->setObjectName(QStringLiteral("offgrid_back_to_vebrin"));
    column->addWidget(m_back, 0, Qt::AlignLeading);
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_session)
            async::detach(offgrid_ui::leaveOffgrid(m_session->app()), "back to the central service");
    });
    column->addSpacing(8);
    m_export->setObjectName(QStringLiteral("settings_download_data"));
    column->addWidget(m_export, 0, Qt::AlignLeading);
    connect(m_export, &QPushButton::clicked, this, [this] { async::detach(this, downloadMyData(), "data export"); });
    column->addWidget(m_dangerTitle);
    m_delete->setObjectName(QStringLiteral("settings_delete_account"));
    m_delete->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                           "border-radius: 13px; padding: 8px 18px; font-weight: 600; }")
                                .arg(AppColors::danger().name()));
    column->addWidget(m_delete, 0, Qt::AlignLeading);
    connect(m_delete, &QPushButton::clicked, this, [this] { async::detach(this, confirmDeletion(), "account deletion"); });
    retranslate();
    showState();
}

void AccountActionsSection::setEmail(const QString &email)
{
    m_email = email;
    retranslate();
    showState();
}

// Takes text already translated. Outside a settings window there is no card to write on, and the
// message is dropped.
void AccountActionsSection::status(const QString &text, bool isError)
{
    if (SettingsWindow *window = SettingsWindow::of(this))
        window->showStatus(text, isError);
}

QCoro::Task<> AccountActionsSection::sendResetLink()
{
    if (!m_session || m_resetSending || m_email.isEmpty())
        co_return;
    async::OwnerGuard guard(this);
    m_resetSending = true;
    showState();
    // A copy, since setEmail() may replace m_email during the wait; the message then still names
    // the address the request was made for.
    const QString email = m_email;
    auto sending = auth::requestPasswordReset(m_session->app(), email);
    const auth::ResetOutcome outcome = co_await std::move(sending);
    // The section may be gone by now. Nothing of it, not even the flag, may be touched before this
    // test.
    if (!guard)
        co_return;
    m_resetSending = false;
    showState();
    switch (outcome) {
    case auth::ResetOutcome::sent:
        status(i18n::trArgs(QStringLiteral("change_password_link_sent"), {{QStringLiteral("email"), email}}), false);
        break;
    case auth::ResetOutcome::rateLimited:
        status(i18n::tr(QStringLiteral("password_reset_rate_limited")), true);
        break;
    case auth::ResetOutcome::failed:
        status(i18n::tr(QStringLiteral("password_reset_failed")), true);
        break;
    }
}

// One dialog at a time: m_passwordDialog is a QPointer, so it falls back to null once the closed
// dialog has deleted itself, and the next press can open another.
QCoro::Task<> AccountActionsSection::openPasswordDialog()
{
    if (!m_session || m_passwordDialog)
        co_return;
    async::OwnerGuard guard(this);
    // The account's server: the self-hosted one in offgrid mode, else the central service.
    AppContext &app = m_session->app();
    const std::shared_ptr<ApiClient> account =
        m_offgrid ? m_session->api().clientFor(CommunityTarget::atUrl(app.tokens().baseUrl().value_or(QString())))
                  : m_session->api().coreApi;
    // The callback holds the client by shared_ptr and not through the section, so a change being
    // submitted keeps a live client even if this section goes away.
    auto *dialog = new ChangePasswordDialog(
        [account](QString current, QString next) {
            return user_settings::changePassword(account, std::move(current), std::move(next));
        },
        overlay::hostFor(this));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_passwordDialog = dialog;
    const int answer = co_await dialogs::openAndWait(dialog);
    if (!guard || answer != QDialog::Accepted)
        co_return;
    status(i18n::tr(QStringLiteral("change_password_success")), false);
}

// Fetches the export, then hands its text as UTF-8 to m_saveFile. The busy flag stays set across
// both waits, so the button remains disabled while the save is under way.
QCoro::Task<> AccountActionsSection::downloadMyData()
{
    if (!m_session || m_exporting)
        co_return;
    async::OwnerGuard guard(this);
    m_exporting = true;
    showState();
    auto exporting = m_session->profiles().exportMyData();
    const std::optional<QString> text = co_await std::move(exporting);
    if (!guard)
        co_return;
    bool saved = false;
    if (text) {
        auto saving = m_saveFile(this, user_settings::kExportFileName, text->toUtf8());
        saved = co_await std::move(saving);
        if (!guard)
            co_return;
    }
    m_exporting = false;
    showState();
    if (saved)
        status(i18n::tr(QStringLiteral("settings_download_data_done")), false);
    else
        status(i18n::tr(QStringLiteral("settings_download_data_error")), true);
}

QCoro::Task<> AccountActionsSection::openBillingPortal()
{
    if (!m_session || m_portalOpening)
        co_return;
    async::OwnerGuard guard(this);
    m_portalOpening = true;
    showState();
    auto asking = user_settings::requestBillingPortal(m_offgrid ? nullptr : m_session->api().coreApi);
    const std::optional<QUrl> page = co_await std::move(asking);
    if (!guard)
        co_return;
    m_portalOpening = false;
    showState();
    // The tests run left to right: no page, no opener set, or an opener that returns false all end
    // in the same message. The middle test matters because calling an empty std::function throws.
    // Success shows nothing here.
    if (!page || !m_openUrl || !m_openUrl(*page))
        status(i18n::tr(QStringLiteral("billing_portal_failed")), true);
}

// Asks first, then deletes, then either signs out or shows why not. Offgrid mode is refused here
// as well as hidden in showState(), since the method is public.
QCoro::Task<> AccountActionsSection::confirmDeletion()
{
    if (!m_session || m_deleting || m_offgrid)
        co_return;
    async::OwnerGuard guard(this);
    auto asking = DangerConfirmDialog::ask(this, i18n::tr(QStringLiteral("settings_delete_account")),
                                           i18n::tr(QStringLiteral("settings_delete_account_confirm")),
                                           i18n::tr(QStringLiteral("delete")));
    const bool confirmed = co_await std::move(asking);
    // m_deleting is set only after the answer, so two questions could be open together; testing it
    // again lets just one confirmed answer go on to the deletion. The session may have ended
    // during the question too.
    if (!guard || !confirmed || m_deleting || !m_session)
        co_return;
    m_deleting = true;
    showState();
    auto deleting = m_session->profiles().deleteMyAccount();
    const DeleteAccountResult result = co_await std::move(deleting);
    // With the section gone there is no card to report on, so a failed deletion goes to the log
    // instead.
    if (!guard) {
        if (!user_settings::deletionOutcome(result).signOut)
            qCWarning(lcAuth).noquote() << QStringLiteral("account deletion failed after the dialog closed: ") +
                                               toString(result);
        co_return;
    }
    m_deleting = false;
    showState();
    const user_settings::DeletionOutcome outcome = user_settings::deletionOutcome(result);
    if (outcome.signOut)
        endSessionAfterDeletion(result == DeleteAccountResult::unconfirmed);
    else
        status(i18n::tr(outcome.statusKey), true);
}

// The log-out road: the settings close, then the tokens go, which ends the session and with it
// its drafts, queued messages and sockets. An unconfirmed deletion says so on the main window.
void AccountActionsSection::endSessionAfterDeletion(bool unconfirmed)
{
    if (!m_session)
        return;
    QPointer<AppContext> app(&m_session->app());
    SettingsWindow *settings = SettingsWindow::of(this);
    // Found before close(), while the section is still in its window: the window behind the
    // settings if there is one, otherwise the section's own.
    QPointer<QWidget> top = settings && settings->parentWidget() ? settings->parentWidget()->window() : window();
    if (settings)
        settings->close();
    // Deferred to the next turn of the event loop, so the coroutine that called this has returned
    // before the tokens go and the session with them. The lambda captures nothing of the section,
    // and with app as the context object the timer is dropped if app is destroyed.
    QTimer::singleShot(0, app, [app, top, unconfirmed] {
        if (!app)
            return;
        if (unconfirmed && top)
            if (ToastMessenger *toasts = ToastMessenger::of(top))
                toasts->show({.text = i18n::tr(QStringLiteral("delete_account_unconfirmed"))});
        async::detach(app->tokens().clearTokens(QStringLiteral("account deleted")), "sign-out after account deletion");
    });
}

// The one place that turns the flags into visibility and enabled state, to be called after any of
// them changes. For example, offgrid mode leaves the password button with its heading and the way
// back; a guest on the central service sees billing, export and deletion but no password controls.
void AccountActionsSection::showState()
{
    const bool resetLink = !m_offgrid && !m_email.isEmpty();
    m_passwordTitle->setVisible(!m_guest || m_offgrid);
    m_passwordHint->setVisible(resetLink && (!m_guest || m_offgrid));
    m_password->setVisible(!m_guest || m_offgrid);
    m_password->setEnabled(!m_resetSending);
    m_billingTitle->setVisible(!m_offgrid);
    m_billing->setVisible(!m_offgrid);
    m_billing->setEnabled(!m_portalOpening);
    m_back->setVisible(m_offgrid);
    m_export->setVisible(!m_offgrid);
    m_export->setEnabled(!m_exporting);
    m_dangerTitle->setVisible(!m_offgrid);
    m_delete->setVisible(!m_offgrid);
    m_delete->setEnabled(!m_deleting);
    // The caption depends on m_deleting, so it is set here and not in retranslate().
    m_delete->setText(i18n::tr(m_deleting ? QStringLiteral("delete_account_in_progress")
                                          : QStringLiteral("settings_delete_account")));
}

void AccountActionsSection::retranslate()
{
    // Must stay the exact opposite of the test in the password button's click handler, otherwise
    // the caption promises one way and the press takes the other.
    const bool resetLink = !m_offgrid && !m_email.isEmpty();
    m_passwordTitle->setText(i18n::tr(QStringLiteral("change_password")));
    m_passwordHint->setText(i18n::tr(QStringLiteral("change_password_by_email_hint")));
    m_password->setText(i18n::tr(resetLink ? QStringLiteral("send_reset_link") : QStringLiteral("change_password")));
    m_billingTitle->setText(i18n::tr(QStringLiteral("billing_section")));
    m_billing->setText(i18n::tr(QStringLiteral("billing_and_invoices")));
    m_back->setText(i18n::tr(QStringLiteral("offgrid_back_to_vebrin")));
    m_export->setText(i18n::tr(QStringLiteral("settings_download_data")));
    m_dangerTitle->setText(i18n::tr(QStringLiteral("danger_zone")));
    showState();
}

void AccountActionsSection::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
