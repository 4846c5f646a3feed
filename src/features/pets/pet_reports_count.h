#pragma once
// How many reports of what a server's pet said are open, for the settings nav's badge: loaded
// once, then followed on the "pet_reports" frames of the socket that serves the server, and
// loaded again after a reconnect or a new socket. None until the first answer (a refused or
// failed load keeps none: no badge).
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/base/reactive.h"

class SessionContext;
class WsClient;

namespace pets_ui {

class PetReportsCount : public QObject
{
    Q_OBJECT
public:
    PetReportsCount(SessionContext &session, QString serverId, QObject *parent = nullptr);
    ~PetReportsCount() override;

    std::optional<qint64> open() const { return m_open; }

Q_SIGNALS:
    void changed();

private:
    void bindSocket();
    void set(std::optional<qint64> open);
    QCoro::Task<> load();

    QPointer<SessionContext> m_session;
    QString m_serverId;
    std::optional<qint64> m_open;
    std::shared_ptr<WsClient> m_socket;
    std::vector<reactive::Subscription> m_socketSubs;
    reactive::Subscription m_socketChanges;
    quint64 m_generation = 0;
};

} // namespace pets_ui
