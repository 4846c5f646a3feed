/*
 * Swaps a single child screen as the sign-in state changes. Each status from the token manager
 * goes through route, which picks a screen and leaves the present one alone when it already fits.
 */
#include "features/auth/auth_gate.h"

#include <QTimer>
#include <QVBoxLayout>

#include "app/root/least_screens.h"
#include "core/base/async.h"
#include "core/push/push_service.h"
#include "core/utils/links/pending_join.h"
#include "features/auth/login_screen.h"
#include "features/home/home_screen.h"

AuthGate::AuthGate(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TokenManager &tokens = TokenManager::instance();
    tokens.authStateStream().listen(this, [this](const AuthStatus &status) { route(status); });
    // The first screen is chosen directly, so the gate has content without waiting for a status
    // event.
    route(tokens.isAuthenticated() ? AuthStatus::authenticated : AuthStatus::unauthenticated);
}

void AuthGate::route(AuthStatus status)
{
    TokenManager &tokens = TokenManager::instance();
    // The stream is delivered later than the tokens change: go by what holds now.
    if (status == AuthStatus::authenticated && !tokens.isAuthenticated())
        status = AuthStatus::unauthenticated;
    if (status == AuthStatus::unauthenticated) {
        // A repeated signed-out status keeps the same login screen, and with it whatever was
        // typed.
        if (!qobject_cast<LoginScreen *>(m_content))
            setContent(new LoginScreen);
        return;
    }
    // Runs on a later turn of the event loop, and is dropped if the gate is destroyed first.
    QTimer::singleShot(0, this, [] { async::detach(PushService::instance().registerTokenIfLoggedIn(), "push token"); });
    if (links::PendingJoin::isPending()) {
        if (!qobject_cast<JoinPreviewScreen *>(m_content))
            setContent(JoinPreviewScreen::fromPendingJoin());
        return;
    }
    const QString userId = tokens.currentUserId().value_or(QString());
    auto *home = qobject_cast<HomeScreen *>(m_content);
    if (!home || home->userId() != userId)
        setContent(new HomeScreen(userId));
}

void AuthGate::setContent(QWidget *content)
{
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->hide();
        // Deferred deletion lets a handler of the old screen that is still running return first.
        m_content->deleteLater();
    }
    m_content = content;
    content->setParent(this);
    layout()->addWidget(content);
    content->show();
}
