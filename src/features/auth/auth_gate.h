#pragma once
// The root of core mode: the sign-in screen while nobody is signed in; once a session exists, the
// join preview of a pending join, else the home screen of the signed-in user (a new one for
// another user id). It follows every sign-in and sign-out and keeps no state of its own.
#include <QWidget>

#include "core/api/token_manager.h"

class AuthGate : public QWidget
{
    Q_OBJECT
public:
    explicit AuthGate(QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }

private:
    void route(AuthStatus status);
    void setContent(QWidget *content);

    QWidget *m_content = nullptr;
};
