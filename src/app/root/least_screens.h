#pragma once
// The root of the offgrid mode: OffgridGate.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/base/reactive.h"
#include "core/services/offgrid_server_store.h"
#include "core/shell/offgrid_service.h"

class AppContext;
class SessionContext;
class SessionRoot;

// The offgrid root: the welcome landing without a session; with one, the session's root holding
// the home window of the self-hosted server (made anew for every new session context and deleted
// at once when that session ends, before its context goes). A session started from the landing's
// connect dialog is announced (a replaced account), shown, and followed by the forced password
// change when the server asks for one.
class OffgridGate : public QWidget
{
    Q_OBJECT
public:
    explicit OffgridGate(AppContext &app, QWidget *parent = nullptr);

    // The welcome landing or the session's root, whichever shows now.
    QWidget *content() const { return m_content; }
    // The root of the signed-in session on show; null otherwise.
    SessionRoot *sessionRoot() const;
    // Opens the connect dialog and handles its result.
    void openConnectDialog();
    // Builds the content again for the session in force.
    void refresh();

    // Opens the sign-in dialog of a saved server and handles its result.
    void openSavedServer(const OffgridBookmark &bookmark);

private:
    QCoro::Task<> connectFlow();
    QCoro::Task<> savedServerFlow(OffgridBookmark bookmark);
    void handleSession(const offgrid_session::OffgridSessionResult &result);
    void endSession(SessionContext *session);

    QPointer<AppContext> m_app;
    QWidget *m_content = nullptr;
    reactive::Subscription m_identity;
};
