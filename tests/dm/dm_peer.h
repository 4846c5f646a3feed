#pragma once
// One direct conversation, "c1" between "me" and "u2", against the scripted peer on manual timers
// and a set clock: the server's messages and pages, and a peer that marks reads and stores each
// post, for the tests of the conversation's state and of its view.
#include <QtTest>

#include <memory>

#include "clocked_peer_session.h"
#include "core/utils/media/attachment_helpers.h"

namespace dmtest {

inline const QString kMessages = QStringLiteral("/dm/conversations/c1/messages");

// A message of c1 as the server gives it (with the client's id for it when given).
inline Json serverMessage(const QString &id, const QString &sender, const QString &content, qint64 ms,
                          const QString &clientId = {})
{
    Json m{{"id", id},
           {"conversation_id", "c1"},
           {"sender_id", sender},
           {"content", content},
           {"created_at", testsupport::isoAt(ms)}};
    if (!clientId.isEmpty())
        m["client_msg_id"] = clientId;
    return m;
}

// The only page of c1: `messages`, oldest first.
inline QByteArray pageOf(const QList<Json> &messages)
{
    return testsupport::messagePage(messages, false);
}

// A file of type `contentType` already uploaded as "att/<name>".
inline std::shared_ptr<PendingAttachment> uploaded(const QString &name, const QString &contentType)
{
    PendingAttachment::Options options;
    options.uploadedUrl = QStringLiteral("http://files/") + name;
    options.uploadedKey = QStringLiteral("att/") + name;
    return std::make_shared<PendingAttachment>(QByteArray("bytes"), name, contentType, options);
}

// Mixed into a test class: start in init(), stop in cleanup().
struct DmPeerSession : testsupport::ClockedPeerSession
{
    int posted = 0;

    // Signed in at kBaseMs, nothing posted yet; c1's reads are marked and each post is stored as
    // "s<n>" with the client id, content, attachment and reply it was given. False when the peer
    // cannot listen.
    [[nodiscard]] bool startDm()
    {
        now = testsupport::kBaseMs;
        posted = 0;
        if (!startSignedIn())
            return false;
        peer->route("PUT", "/dm/conversations/c1/read", testpeer::Reply::json(200, "{}"));
        echoPosts();
        return true;
    }

    // The service stores each post as "s<n>" with what it was given.
    void echoPosts()
    {
        peer->routeHandler("POST", kMessages, [this](const testpeer::Request &r) {
            const Json body = Json::parse(r.body.toStdString());
            ++posted;
            Json m = serverMessage(QStringLiteral("s%1").arg(posted), "me",
                                   QString::fromStdString(body.value("content", std::string())), now);
            for (const char *key : {"client_msg_id", "attachment_key", "reply_to_id"})
                if (body.contains(key))
                    m[key] = body[key];
            return testpeer::Reply::json(200, QByteArray::fromStdString(m.dump()));
        });
    }
};

} // namespace dmtest
