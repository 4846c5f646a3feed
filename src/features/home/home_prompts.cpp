/*
 * Puts the home window's questions and notices on screen and turns the way each one closes into
 * the awaited result. The dialogs built here share one path: create, set delete on close, open,
 * suspend until the user answers. The other prompts pass the request to the class that owns the
 * dialog. A prompt that needs the session checks it first, and gives nullopt or does nothing once
 * it has ended.
 */
#include "features/home/home_prompts.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <stdexcept>

#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/open_community.h"
#include "core/l10n/translations.h"
#include "features/auth/guest_dialogs.h"
#include "features/auth/offgrid/connect_server_screen.h"
#include "features/auth/offgrid/offgrid_change_password_screen.h"
#include "features/home/kicked_banned_dialog.h"
#include "features/home/share_destination_sheet.h"
#include "features/home/status_menu.h"
#include "features/reports/moderation_notice_dialog.h"
#include "features/rewards/reward_unlock_dialog.h"
#include "features/settings/settings_window.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/navigation/navigator.h"

namespace {
constexpr int kHomePromptsDialogWidth = 440;

// Plain text, so that markup inside an inserted argument shows as typed characters and is not
// rendered; wrapped, so that a long body fits the dialog's fixed width.
QLabel *plainLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Turns the state's hash into the name and value pairs trArgs() takes. Their order follows the
// hash and is not fixed.
i18n::Args argsOf(const QHash<QString, QString> &args)
{
    i18n::Args out;
    for (auto it = args.cbegin(); it != args.cend(); ++it)
        out.emplace_back(it.key(), it.value());
    return out;
}
} // namespace

// The window becomes the parent, so this object goes with it and needs no delete of its own. The
// session is held weakly because it can end while a question is open.
HomePrompts::HomePrompts(QPointer<SessionContext> session, QWidget &window)
    : QObject(&window), m_session(std::move(session)), m_window(window)
{}

// Falls back to the window's messenger also when the settings window is open but has none. The
// result can be null: the callers then drop the text.
ToastMessenger *HomePrompts::toasts() const
{
    if (SettingsWindow *settings = SettingsWindow::shownOver(&m_window))
        if (ToastMessenger *own = settings->toasts())
            return own;
    return ToastMessenger::of(&m_window);
}

void HomePrompts::showSnack(const home::Snack &snack)
{
    QString text = i18n::trArgs(snack.key, argsOf(snack.args));
    if (ToastMessenger *messenger = toasts())
        messenger->show({text, snack.duration, {}, {}});
}

void HomePrompts::toast(const QString &text)
{
    if (ToastMessenger *messenger = toasts())
        messenger->show({text, home::Snack::kDuration, {}, {}});
}

QCoro::Task<bool> HomePrompts::confirm(home::Confirmation question)
{
    // The window can be destroyed while the question is open. The guard tells so after the wait,
    // and the answer then counts as no, even if it was Accepted.
    async::OwnerGuard guard(this);
    auto *dialog = new ChoiceDialog(
        i18n::tr(question.titleKey), plainLabel(i18n::trArgs(question.bodyKey, argsOf(question.args))),
        i18n::tr(question.cancelKey), i18n::tr(question.confirmKey), kHomePromptsDialogWidth, overlay::hostFor(&m_window));
    dialog->setObjectName(question.id + QStringLiteral("-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Delete on close empties this QPointer, so openQuestion() goes back to null by itself. A
    // moderation notice uses the same member, so the one opened last is reported.
    m_question = dialog;
    auto asking = dialogs::openAndWait(dialog);
    const int answer = co_await std::move(asking);
    co_return guard &&answer == QDialog::Accepted;
}

QCoro::Task<> HomePrompts::showModerationNotice(ModerationNotice notice)
{
    auto *dialog = new reports::ModerationNoticeDialog(std::move(notice), overlay::hostFor(&m_window));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_question = dialog;
    auto waiting = dialogs::openAndWait(dialog);
    // How the notice was closed is not passed on, and no member is touched after the wait, so
    // there is no owner guard here.
    co_await std::move(waiting);
}

QCoro::Task<bool> HomePrompts::rewardUnlock(RewardGrant grant, int more)
{
    QPointer<RewardUnlockDialog> dialog = new RewardUnlockDialog(std::move(grant), more, overlay::hostFor(&m_window));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto waiting = dialogs::openAndWait(dialog);
    const int result = co_await std::move(waiting);
    // Accepted alone gives true; closing the pop-up in another way gives false. This dialog is not
    // stored in m_question, so openQuestion() does not report it.
    co_return result == QDialog::Accepted;
}

QCoro::Task<std::optional<QString>> HomePrompts::pickStatus(QString current)
{
    auto picking = StatusMenu::pick(&m_window, std::move(current));
    co_return co_await std::move(picking);
}

QCoro::Task<std::optional<offgrid_session::OffgridSessionResult>> HomePrompts::offgridLogin(OffgridBookmark bookmark)
{
    if (!m_session)
        co_return std::nullopt;
    co_return co_await showServerLoginDialog(&m_window, m_session->app(), std::move(bookmark));
}

QCoro::Task<std::optional<offgrid_session::OffgridSessionResult>> HomePrompts::offgridConnect()
{
    if (!m_session)
        co_return std::nullopt;
    co_return co_await showConnectServerDialog(&m_window, m_session->app());
}

void HomePrompts::openForcedPasswordChange()
{
    if (!m_session)
        return;
    // Taken now and copied into the builder, so the page is for the server open at this moment,
    // even if the selection moves on.
    const CommunityTarget server = home::openCommunity(m_session->api());
    if (Navigator *navigator = Navigator::of(&m_window))
        navigator->push({QStringLiteral("offgrid_change_password"), [session = m_session, server]() -> QWidget * {
                             // The builder holds the session weakly. With the session gone there
                             // is no application context to build the screen from, so it throws
                             // instead of returning a page.
                             if (!session)
                                 throw std::logic_error("the session has ended");
                             return new OffgridChangePasswordScreen(session->app(), server, true);
                         }});
}

void HomePrompts::showKickedBanned(const QString &reason, const QString &banReason)
{
    KickedBannedDialog::openOver(&m_window, reason, banReason);
}

QCoro::Task<std::optional<home::ShareDestination>>
HomePrompts::pickShareDestination(QList<Server> servers, std::shared_ptr<home::ConversationsSource> conversations,
                                  PendingShare share)
{
    if (!m_session)
        co_return std::nullopt;
    auto picking = ShareDestinationSheet::pick(overlay::hostFor(&m_window), *m_session, std::move(servers),
                                               std::move(conversations), std::move(share));
    co_return co_await std::move(picking);
}

QCoro::Task<> HomePrompts::signOut(bool guest)
{
    // One question at a time: a second click while it is open does nothing.
    if (m_signOutQuestion || !m_session)
        co_return;
    async::OwnerGuard guard(this);
    // Kept apart from the session, since the last step runs when the session may be gone.
    QPointer<AppContext> app(&m_session->app());
    // A guest account has no way back in once its tokens are gone: its question says so.
    auto *dialog = new ChoiceDialog(
        i18n::tr(guest ? QStringLiteral("guest_sign_out_title") : QStringLiteral("log_out_confirm_title")),
        plainLabel(i18n::tr(guest ? QStringLiteral("guest_sign_out_body") : QStringLiteral("log_out_confirm_body"))),
        i18n::tr(QStringLiteral("cancel")), i18n::tr(QStringLiteral("log_out")), kHomePromptsDialogWidth,
        overlay::hostFor(&m_window));
    dialog->setObjectName(guest ? QStringLiteral("guestSignOutDialog") : QStringLiteral("signOutDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_signOutQuestion = dialog;
    auto asking = dialogs::openAndWait(dialog);
    const int answer = co_await std::move(asking);
    if (!guard || answer != QDialog::Accepted)
        co_return;
    // Signing out ends this session, and its root with this screen goes at once: the sign-out
    // starts after the answer has been handled.
    QTimer::singleShot(0, app, [app] {
        // Detached without naming an owner, because this window is among the things the sign-out
        // ends.
        if (app)
            async::detach(app->tokens().clearTokens(QStringLiteral("user signed out")), "sign-out");
    });
}
