/*
 * Runs the offgrid root, which shows either the welcome landing or the root of the self-hosted
 * session. Identity changes, session changes and finished sign-in dialogs all end in refresh,
 * which derives the content from the context's present state. The landing's buttons start
 * coroutines that wait for a dialog and pass its result to handleSession, which announces a
 * replaced account, refreshes and may push the password change. endSession deletes the session's
 * root at once, so refresh has to cope with having no content.
 */
#include "app/root/least_screens.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/navigation/navigator.h"
#include "app/root/session_root.h"
#include "kit/theme/style_roles.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"
#include "core/services/offgrid_server_store.h"
#include "core/theme/app_colors.h"
#include "core/utils/links/pending_join.h"
#include "app/root/auth_gate.h"
#include "features/auth/offgrid/connect_server_screen.h"
#include "features/auth/offgrid/offgrid_change_password_screen.h"
#include "features/auth/offgrid/offgrid_session_ui.h"
#include "features/auth/offgrid/offgrid_welcome_landing.h"
#include "features/home/home_screen.h"

OffgridGate::OffgridGate(AppContext &app, QWidget *parent) : QWidget(parent), m_app(&app)
{
    setObjectName(QStringLiteral("offgrid_gate"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_identity = app.tokens().identity().listen(this, [this](const SessionIdentity &) { refresh(); });
    connect(&app, &AppContext::sessionEnding, this, &OffgridGate::endSession);
    connect(&app, &AppContext::sessionChanged, this, &OffgridGate::refresh);
    // Shows the first content without waiting for a notification.
    refresh();
}

SessionRoot *OffgridGate::sessionRoot() const
{
    return qobject_cast<SessionRoot *>(m_content);
}

// The root of the ending session goes now, synchronously: none of its screens may see the context
// shut down or freed.
void OffgridGate::endSession(SessionContext *session)
{
    SessionRoot *root = sessionRoot();
    // A root whose session is already null is deleted too; only the root of a different live
    // session stays.
    if (!root || (root->session() && root->session() != session))
        return;
    // Cleared first, so the next refresh takes the addWidget branch instead of replacing a deleted
    // widget.
    m_content = nullptr;
    delete root;
}

void OffgridGate::refresh()
{
    if (!m_app)
        return;
    AppContext &app = *m_app;
    const TokenManager &tokens = app.tokens();
    // A missing address becomes an empty string, which the test below treats as having no session
    // to show.
    const QString server = tokens.baseUrl().value_or(QString());
    const QPointer<AppContext> context = m_app;
    // Holds the context and not the gate, so the callback does not depend on this widget still
    // being there when it runs.
    const auto leave = [context] {
        if (context)
            async::detach(offgrid_ui::leaveOffgrid(*context), "leaving offgrid mode");
    };
    QWidget *next = nullptr;
    // All three must hold: a signed-in state without a server address, or outside offgrid mode,
    // still gives the landing.
    if (app.offgridMode() && tokens.isAuthenticated() && !server.isEmpty()) {
        // The home window of the self-hosted server, in a root of its session.
        SessionContext &session = app.session();
        // The same context keeps its root, and with it the state of the open screens. refresh is
        // called from several places for one sign-in, so without this the home screen would be
        // rebuilt each time.
        if (const SessionRoot *root = sessionRoot(); root && root->session() == &session)
            return;
        QPointer<SessionContext> owner(&session);
        next = new SessionRoot(session, {QStringLiteral("home"),
                                         [owner]() -> QWidget * {
                                             if (!owner)
                                                 throw std::logic_error("the session has ended");
                                             return new HomeScreen(*owner);
                                         },
                                         RouteTransition::none});
    } else {
        // Without a session there is no such shortcut: each refresh builds a new landing, which
        // reads the saved servers afresh.
        auto *landing = new OffgridWelcomeLanding([this] { openConnectDialog(); }, leave);
        landing->setSavedServers(app.offgridServers().listNow(),
                                 [this](const OffgridBookmark &bookmark) { openSavedServer(bookmark); });
        next = landing;
    }
    if (m_content) {
        delete layout()->replaceWidget(m_content, next); // the replaced layout item is ours
        // Deferred, since refresh can be reached from a flow that began with a button on this very
        // landing.
        m_content->deleteLater();
        m_content->hide();
    } else {
        layout()->addWidget(next);
    }
    next->show(); // now, not on the layout's next turn: its buttons are usable at once
    m_content = next;
}

void OffgridGate::openConnectDialog()
{
    async::detach(this, connectFlow(), "offgrid connect dialog");
}

void OffgridGate::openSavedServer(const OffgridBookmark &bookmark)
{
    async::detach(this, savedServerFlow(bookmark), "offgrid saved server");
}

QCoro::Task<> OffgridGate::connectFlow()
{
    // The gate can be destroyed while the dialog is open, so the guard is tested after co_await,
    // before a member is used.
    async::OwnerGuard guard(this);
    if (!m_app)
        co_return;
    auto showing = showConnectServerDialog(this, *m_app);
    const std::optional<OffgridSessionResult> result = co_await std::move(showing);
    // An empty result means the dialog brought no session, and the gate stays as it was.
    if (!guard || !result)
        co_return;
    handleSession(*result);
}

// The bookmark is taken by value: the coroutine outlives the call that started it, and the
// caller's reference may be gone by the time it is used.
QCoro::Task<> OffgridGate::savedServerFlow(OffgridBookmark bookmark)
{
    async::OwnerGuard guard(this);
    if (!m_app)
        co_return;
    auto showing = showServerLoginDialog(this, *m_app, std::move(bookmark));
    const std::optional<OffgridSessionResult> result = co_await std::move(showing);
    if (!guard || !result)
        co_return;
    handleSession(*result);
}

void OffgridGate::handleSession(const OffgridSessionResult &result)
{
    // A toast appears only if an account was displaced and its name is not empty; without a
    // messenger around the gate it is skipped.
    if (result.displacedUsername && !result.displacedUsername->isEmpty())
        if (ToastMessenger *toasts = ToastMessenger::of(this))
            toasts->show({i18n::trArgs(QStringLiteral("offgrid_account_replaced"),
                                       {{QStringLiteral("name"), *result.displacedUsername}})});
    // Refreshed before the push, so the session's root already lies beneath the password screen
    // when that one is popped.
    refresh();
    if (result.mustChangePassword)
        if (Navigator *navigator = Navigator::of(this))
            navigator->push({QStringLiteral("offgrid_change_password"),
                             [app = m_app, server = CommunityTarget::atUrl(result.url, result.serverId)]() -> QWidget * {
                                 if (!app)
                                     throw std::logic_error("the application context has gone");
                                 return new OffgridChangePasswordScreen(*app, server, true);
                             }});
}
