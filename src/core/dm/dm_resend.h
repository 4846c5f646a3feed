#pragma once
// Sends that got no answer while no conversation view had them open. When the core socket connects
// again each one goes out once more by itself; the client message id keeps the service to one copy.
// A conversation a state has open is left to that state, which shows its rows going again.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <utility>

#include "core/base/reactive.h"
#include "core/dm/dm_upload.h"

class ApiClients;
class WsClient;

namespace dm {

class DMService;

class DmResender : public QObject
{
    Q_OBJECT
public:
    DmResender(ApiClients &api, DMService &service);

    // A state of the conversation opened or closed; counted, as two views may show one conversation.
    void noteOpened(const QString &conversationId);
    void noteClosed(const QString &conversationId);
    bool isOpen(const QString &conversationId) const { return m_open.value(conversationId) > 0; }

    // A send of `conversation` got no answer: the conversation waits for the socket to connect.
    void watch(const ConversationInfo &conversation);
    // Sends again the unanswered outbox entries nobody holds, of every waiting conversation that no
    // state has open, and shows their cached rows pending again. Runs when the core socket connects.
    void resend();

private:
    void listen();

    ApiClients &m_api;
    QPointer<DMService> m_service;
    QHash<QString, int> m_open;
    QHash<QString, ConversationInfo> m_waiting;
    std::weak_ptr<WsClient> m_socket;
    reactive::Subscription m_socketSub;
};

} // namespace dm
