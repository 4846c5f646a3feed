#pragma once
// Direct messages: conversations, their messages, reactions, mutes, attachments, calls and
// wrapped keys.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "service_core.h"

namespace localsvc {

class DmArea
{
public:
    explicit DmArea(Core &shared) : core(shared) {}

    // Direct-message conversations, their messages and wrapped keys (routes_dm_keys.cpp).
    HttpResponse dmRoutes(Ctx &ctx, const QStringList &seg);
    // Conversations, messages, reactions, mutes, attachments and calls (routes_dm.cpp).
    HttpResponse dmConversationRoutes(Ctx &ctx, const QStringList &seg);
    HttpResponse dmCallsList(Ctx &ctx);
    HttpResponse conversationMuteRoute(Ctx &ctx, const QStringList &seg);
    // An opaque attachment of a direct message; none when the upload is an ordinary picture.
    std::optional<HttpResponse> dmAttachmentUpload(Ctx &ctx, const QString &myId);
    // The accounts the account shares a conversation with.
    QStringList partnersOf(const QString &userId);
    // Whether a message of a conversation the account is part of carries the upload.
    bool sharesAttachment(const QString &uploadId, const QString &userId);
    bool onDmFrame(Peer *peer, const Json &frame);
    // A block ends a running call of the pair: the blocked side's grant goes first, then the call.
    void endCallOnBlock(const QString &blocker, const QString &blocked);
    // Operator and test switches the service hands on.
    int seedConversations(const QString &userId, int count);

private:
    void ensureDmTables();
    HttpResponse dmCallRoutes(Ctx &ctx, const QVariantMap &conversation, const QStringList &rest);
    void ensureDmConversationTables();
    QStringList dmParticipants(const QVariantMap &conversation);
    bool dmFriends(const QString &a, const QString &b);
    QVariantMap dmMember(const QVariantMap &conversation, const QString &userId);
    // Whether either account blocks the other; refuses a write into their conversation while so.
    bool blockedBetween(const QString &a, const QString &b);
    void acceptByAnswering(const QVariantMap &conversation, const QString &userId);
    void refuseBlocked(const QString &me, const QString &other);
    Json dmReactionsJson(const QString &messageId);
    Json dmMessageJson(const QVariantMap &row);
    Json dmConversationJson(const QVariantMap &row, const QString &me);
    Json dmCallJson(const QVariantMap &call);
    void settleDmCall(const QVariantMap &conversation, const QString &callId);
    void sendToConversation(const QVariantMap &conversation, const Json &frame, const QString &except);

    Core &core;
    bool m_dmTablesReady = false;
    bool m_dmConversationTablesReady = false;
    QHash<QString, QList<qint64>> m_dmSendTimes; // post times per user, for the burst limit
};

} // namespace localsvc
