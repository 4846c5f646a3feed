/*
 * Chooses the screen that fills the gate and swaps it in place. The auth status stream, the
 * session change signal and the end of the storage read all lead to route, as does the constructor
 * for the first screen. route checks the token manager for the state in force and hands a new
 * widget to setContent only when the present one does not fit, so repeated notifications keep a
 * half-filled form. endSession works apart from this: it deletes session roots synchronously and
 * leaves m_content null until the next route call.
 */
#include "app/root/auth_gate.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

#include "app/root/least_screens.h"
#include "app/root/session_root.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/push/push_service.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/utils/links/pending_join.h"
#include "features/auth/login_screen.h"
#include "features/home/home_screen.h"
#include "features/servers/join_preview_screen.h"
#include "kit/banners/banner_icons.h"
#include "kit/controls/buttons/kit_text.h"

namespace {
constexpr int kWaitingSpinner = 20; // px

// Shown instead of the sign-in form while the stored session is behind the keyring's unlock
// prompt: the form would have the user type a password the keyring is about to hand over.
class KeyringWaitScreen : public QWidget
{
public:
    explicit KeyringWaitScreen(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("auth-keyring-waiting"));
        auto *column = new QVBoxLayout(this);
        column->addStretch(1);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(new banners::BusySpinner(kWaitingSpinner));
        auto *text = new KitText(i18n::tr(QStringLiteral("keyring_waiting")), TextStyleSpec{15, 600},
                                 [] { return AppColors::onSurface(); });
        text->setObjectName(QStringLiteral("auth-keyring-waiting-text"));
        row->addWidget(text);
        row->addStretch(1);
        // The row has no parent widget until this call, which also makes its spinner and text
        // children of the screen.
        column->addLayout(row);
        column->addStretch(1);
    }
};
} // namespace

AuthGate::AuthGate(AppContext &app, QWidget *parent) : QWidget(parent), m_app(app)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TokenManager &tokens = m_app.tokens();
    tokens.authStateStream().listen(this, [this](const AuthStatus &status) { route(status); });
    connect(&m_app, &AppContext::sessionEnding, this, &AuthGate::endSession);
    connect(&m_app, &AppContext::sessionChanged, this, [this] { route(AuthStatus::authenticated); });
    // The end of the wait routes by what the reads left (the status that follows is queued).
    tokens.readingStorage().listen(this, [this](const bool &reading) {
        if (!reading)
            QTimer::singleShot(0, this, [this] {
                route(m_app.tokens().isAuthenticated() ? AuthStatus::authenticated : AuthStatus::unauthenticated);
            });
    });
    route(tokens.isAuthenticated() ? AuthStatus::authenticated : AuthStatus::unauthenticated);
}

SessionRoot *AuthGate::sessionRoot() const
{
    return qobject_cast<SessionRoot *>(m_content);
}

void AuthGate::route(AuthStatus status)
{
    TokenManager &tokens = m_app.tokens();
    // The stream is delivered later than the tokens change: go by what holds now.
    if (status == AuthStatus::authenticated && !tokens.isAuthenticated())
        status = AuthStatus::unauthenticated;
    if (status == AuthStatus::unauthenticated) {
        // No tokens yet does not mean signed out while the storage is still being read, so the
        // form is held back.
        if (tokens.readingStorage().value()) {
            // KeyringWaitScreen has no Q_OBJECT macro, so qobject_cast cannot tell it apart and
            // dynamic_cast is used.
            if (!dynamic_cast<KeyringWaitScreen *>(m_content))
                setContent(new KeyringWaitScreen);
            return;
        }
        if (!qobject_cast<LoginScreen *>(m_content))
            setContent(new LoginScreen(m_app));
        return;
    }
    // Queued before the content is chosen, so it also happens on the early returns below. The
    // context is checked again because it may be gone when the timer fires.
    QPointer<AppContext> app(&m_app);
    QTimer::singleShot(0, this, [app] {
        if (app)
            async::detach(app->push().registerTokenIfLoggedIn(), "push token");
    });
    // A pending join goes before the session's root and takes its place even if that root is
    // already on show.
    if (m_app.pendingJoin().isPending()) {
        if (!qobject_cast<JoinPreviewScreen *>(m_content))
            setContent(JoinPreviewScreen::fromPendingJoin(m_app));
        return;
    }
    SessionContext &session = m_app.session();
    const SessionRoot *root = sessionRoot();
    // Roots are matched by the address of the session context, not by user: the same user in a new
    // context gets a new root, while a repeated status for the same context keeps the open
    // screens.
    if (root && root->session() == &session)
        return;
    QPointer<SessionContext> owner(&session);
    setContent(new SessionRoot(session, {QStringLiteral("home"),
                                         [owner]() -> QWidget * {
                                             // The builder may run after the context has gone;
                                             // throwing makes the build fail with a message
                                             // instead of using a dead object.
                                             if (!owner)
                                                 throw std::logic_error("the session has ended");
                                             return new HomeScreen(*owner);
                                         },
                                         RouteTransition::none}));
}

// Every root of the ending session goes now, synchronously: none of its screens may see the
// context shut down or freed.
void AuthGate::endSession(SessionContext *session)
{
    // Searches the children and not just m_content, because a root replaced by setContent stays a
    // child until its deleteLater is carried out and could still reach the context.
    const auto roots = findChildren<SessionRoot *>(Qt::FindDirectChildrenOnly);
    for (SessionRoot *root : roots) {
        // Spares only the root of another live session. A root whose session is already null goes
        // as well.
        if (root->session() && root->session() != session)
            continue;
        // Cleared before the delete, so the next setContent does not touch a freed widget.
        if (root == m_content)
            m_content = nullptr;
        delete root;
    }
}

void AuthGate::setContent(QWidget *content)
{
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->hide();
        // Deferred, because the switch may have been set off from inside the old screen, whose
        // code still has to return.
        m_content->deleteLater();
    }
    m_content = content;
    content->setParent(this);
    layout()->addWidget(content);
    content->show();
}
