#pragma once
// The root of core mode: the sign-in screen while nobody is signed in; once a session exists, the
// join preview of a pending join, else the session's root (SessionRoot, with the home screen). A
// new session context always gets a new root, whatever its user id: sign-in, account switch,
// sign-out and sign-in again, the switch to or from a self-hosted server. The root of a session is
// deleted at once when the session ends (AppContext::sessionEnding), before its context goes.
#include <QWidget>

#include "core/api/token_manager.h"

class AppContext;
class SessionContext;
class SessionRoot;

class AuthGate : public QWidget
{
    Q_OBJECT
public:
    explicit AuthGate(AppContext &app, QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }
    // The root of the signed-in session on show; null otherwise.
    SessionRoot *sessionRoot() const;

private:
    void route(AuthStatus status);
    void endSession(SessionContext *session);
    void setContent(QWidget *content);

    AppContext &m_app;
    QWidget *m_content = nullptr;
};
