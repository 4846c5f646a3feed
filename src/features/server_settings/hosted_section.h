#pragma once
// The hosting card in a hosted server's settings: it asks the service for the server's hosting
// state, its plan and its subscription, and shows the card once the state comes. A server the
// service does not host (404) or a failed question shows nothing.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/models/server.h"

class DialogToastHost;
class QVBoxLayout;
class SessionContext;

namespace hosting_ui {
class HostedServerCard;
}

namespace server_settings {

class HostedSection : public QWidget
{
    Q_OBJECT
public:
    HostedSection(SessionContext &session, const Server &server, DialogToastHost &toasts, QWidget *parent = nullptr);

    hosting_ui::HostedServerCard *card() const { return m_card; }
    // Asks again (after the provisioning page or the browser).
    void reload();

private:
    QCoro::Task<> load();

    SessionContext *m_session;
    Server m_server;
    QPointer<DialogToastHost> m_toasts;
    QVBoxLayout *m_layout;
    hosting_ui::HostedServerCard *m_card = nullptr;
    int m_generation = 0;
};

} // namespace server_settings
