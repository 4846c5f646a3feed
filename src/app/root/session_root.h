#pragma once
// The UI of one session: the home navigator and, as children, every dialog, sheet and popup opened
// for that account. AuthGate makes one for each new session context (sign-in, account switch,
// sign-out and sign-in again, the switch to or from a self-hosted server) and deletes it at once
// when AppContext announces the end of its session (sessionEnding), before any service of that
// session goes. So no screen of an account outlives the account, and a screen's work that resumes
// later finds its owner gone (its QPointer is null) instead of a freed service.
//
//     auto *root = new SessionRoot(app.session(), {"home", [s] { return new HomeScreen(*s); }});
//     CustomEmojiPickerDialog::show(this, session, ...);   // hangs under overlay::hostFor(this)
#include <QPointer>
#include <QWidget>

#include "kit/navigation/navigator.h"
#include "kit/navigation/session_host.h"

class SessionContext;

class SessionRoot : public QWidget, public SessionHost
{
    Q_OBJECT
public:
    SessionRoot(SessionContext &session, Route home, QWidget *parent = nullptr);
    ~SessionRoot() override;

    // Null once the session context is gone (never while the root lives under an AuthGate).
    SessionContext *session() const override;
    Navigator *navigator() const { return m_navigator; }

    // The session root holding `widget` (or being it); nullptr outside of one.
    static SessionRoot *of(const QWidget *widget);
    // Where a dialog, sheet or popup opened from `context` hangs: its session root, else (outside
    // of one: tests, the sign-in screens) its window. Null for a null context.
    static QWidget *hostFor(QWidget *context);

private:
    QPointer<SessionContext> m_session;
    Navigator *m_navigator;
};
