#pragma once
// The messages of the channels of the current community server: pages with their reactions, hat
// tips and reply targets, single messages, sending (sent, failed or timed out), edits, deletion,
// pins, edit histories, search, the typing signal and the socket's message events of one channel.
// One per session context. Every call goes to the server its caller names (a CommunityTarget,
// for a send the one inside its OutgoingMessage), never to whichever server is selected when it
// runs; a subscription stays with the socket that was current when it was made.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/base/json.h"
#include "core/models/member.h"
#include "core/models/message.h"
#include "core/models/reaction.h"
#include "core/utils/media/attachment_preview.h"
#include "core/utils/text/composite_subscription.h"

class ApiClient;
class ApiException;
class Analytics;
class ApiClients;
class WsClient;

struct MessagePage
{
    bool failed = false; // true only in the fallback page
    bool hasMore = false;
    QList<Message> messages; // the visible messages of the last page fetched, in the server's order
    QHash<QString, QList<Reaction>> reactions; // of every page fetched in one load
    QHash<QString, QList<Tipper>> tips;

    static MessagePage fallback()
    {
        MessagePage page;
        page.failed = true;
        return page;
    }
};

// A search over several channels: the channels with hits, in the order asked, with their hits.
// `failure` is the first channel search that failed (in that order); the hits of the channels that
// answered are kept.
struct ServerSearch
{
    using ChannelHits = QList<QPair<QString, QList<Message>>>;
    ChannelHits hits;
    std::optional<RequestFailure> failure;

    bool failed() const { return failure.has_value(); }
};

// The three ends of a send.
struct SendOk
{
    std::optional<Json> message; // the stored message the server answered with, when it did
};
struct SendFailed
{
    std::optional<QString> error; // the server's error text, when there was one
    bool answered = true;         // false: no answer came (unreachable, timed out), so it may be sent again
};
struct SendTimedOut
{
    MemberTimeout timeout;
};
using SendResult = std::variant<SendOk, SendFailed, SendTimedOut>;

// A refusal turned into a send result: 403 with the code or text "timed_out" and a timeout that
// parses gives SendTimedOut, everything else SendFailed with the error text.
SendResult sendResultFromApiException(const ApiException &error);

struct OutgoingMessage
{
    CommunityTarget target; // the server the message is posted to
    QString channelId;
    QString content;
    std::optional<QString> attachmentUrl;
    std::optional<AttachmentPreview> attachmentPreview;
    std::optional<QString> replyToId;
    bool forwarded = false;
    std::optional<Json> sticker;
    // The client's own id of this message, the same on every attempt: the server stores one message
    // per nonce and answers a repeated post with the message it stored, and its echo names it.
    QString nonce;

    // "content" always, "attachment_url" when set, "attachment_preview" only with an attachment URL
    // and a preview that is not empty, "reply_to_id" when set, "forwarded" only when true, "sticker"
    // when set, "nonce" when not empty.
    Json body() const;
};

namespace messaging {
// One page reply read: its messages as sent (deleted ones too) and its "has_more". Reactions and
// tips go into `page` (an entry replaces an earlier one of the same message), reply targets that
// are objects into `replyTargets`. Throws RecordParseError for a message of the wrong shape. A
// reply holding more than the `limit` asked for is broken past it: only the first `limit` messages
// are read, and reactions, tips and reply targets only of the messages read.
struct PageRead
{
    QList<Message> raw;
    bool hasMore = false;
};
PageRead readPage(const Json &reply, MessagePage &page, QHash<QString, Message> &replyTargets, int limit);

// Socket frames of one channel: none when the frame is of another channel or malformed.
// "new_message" and "message_updated": the inner message object.
std::optional<Json> messageOfChannel(const Json &frame, const QString &channelId);
// "message_deleted": the message id.
std::optional<QString> deletedOfChannel(const Json &frame, const QString &channelId);
// "messages_purged": the ids that are not empty; none when that leaves nothing.
std::optional<QStringList> purgedOfChannel(const Json &frame, const QString &channelId);
// "typing": the whole frame.
std::optional<Json> typingOfChannel(const Json &frame, const QString &channelId);
} // namespace messaging

// One message asked for by id: the message, or why there is none. Only `notFound` (the server
// answered 404) says the message is gone; a failure may be tried again later.
struct MessageLookup
{
    std::optional<Message> message;
    bool notFound = false;
};

struct MessageHandlers
{
    std::function<void(const Json &)> onUpdated;
    std::function<void(const QString &messageId, const QString &channelId)> onDeleted;
    std::function<void(const QStringList &messageIds)> onPurged;
};

class MessageService
{
public:
    static constexpr int kPageLimit = 100;
    static constexpr int kMaxPasses = 10;
    static constexpr int kSearchLimit = 10;

    MessageService(ApiClients &api, std::function<Analytics &()> analytics)
        : m_api(api), m_analytics(std::move(analytics))
    {}

    // Messages that replies may point at although they are not in a loaded list: reply targets of
    // pages, fetched messages and deleted messages of pages. The chat view adds those it deletes.
    QHash<QString, Message> &replyTargets() { return *m_replyTargets; }

    // A page before `cursor` (the newest without one); a page whose messages are all deleted is
    // followed by the next older one, at most kMaxPasses pages in all. The fallback on failure.
    QCoro::Task<MessagePage> loadMessages(CommunityTarget target, QString channelId,
                                          std::optional<QString> cursor = std::nullopt, int limit = kPageLimit);
    // The messages without a deletion time; each deleted one goes to the reply targets.
    QList<Message> dropDeleted(const QList<Message> &messages);
    // A found message also goes to the reply targets; an answer without "id" counts as a failure.
    // Never throws.
    QCoro::Task<MessageLookup> fetchMessage(CommunityTarget target, QString channelId, QString messageId);

    // Never throws.
    QCoro::Task<SendResult> sendMessageDetailed(OutgoingMessage message);
    QCoro::Task<bool> sendMessage(CommunityTarget target, QString channelId, QString content);
    QCoro::Task<std::optional<Message>> editMessage(CommunityTarget target, QString messageId, QString content);
    QCoro::Task<bool> deleteMessage(const CommunityTarget &target, const QString &messageId);
    QCoro::Task<bool> pinMessage(const CommunityTarget &target, const QString &messageId);
    QCoro::Task<bool> unpinMessage(const CommunityTarget &target, const QString &messageId);
    QCoro::Task<bool> pinMessageForMe(const CommunityTarget &target, const QString &messageId);
    QCoro::Task<bool> unpinMessageForMe(const CommunityTarget &target, const QString &messageId);
    // Failures reach the caller.
    QCoro::Task<QList<Message>> fetchPinnedMessages(const CommunityTarget &target, const QString &channelId, bool mine);
    QCoro::Task<QList<Message>> getMyPinnedMessages(CommunityTarget target, QString channelId);
    // The entries as the server sent them ({"old_content", "edited_at"}).
    QCoro::Task<QList<Json>> getEditHistory(CommunityTarget target, QString messageId);
    QCoro::Task<ListLoad<Message>> searchMessages(const CommunityTarget &target, QString channelId, QString query);
    // Every channel searched at once; the channels with hits in the order given, and the first
    // failure when a channel's search failed. A blank query or no channel sends nothing.
    QCoro::Task<ServerSearch> searchServerMessages(CommunityTarget target, QStringList channelIds, QString query);

    // {"type": "typing", "channel_id": id} on the community socket; dropped when it is not connected.
    void sendTypingIndicator(const QString &channelId);

    // Listeners bound to `owner` on the current community socket.
    std::unique_ptr<CompositeStreamSubscription> subscribeToMessages(QObject *owner, const QString &channelId,
                                                                     std::function<void(const Json &)> onNew,
                                                                     MessageHandlers handlers = {});
    std::unique_ptr<CompositeStreamSubscription> subscribeToTyping(QObject *owner, const QString &channelId,
                                                                   std::function<void(const Json &)> onTyping);

private:
    std::shared_ptr<ApiClient> clientOf(const CommunityTarget &target);

    ApiClients &m_api;
    std::function<Analytics &()> m_analytics;
    // Shared with the loads still running, which may end after the service is gone.
    std::shared_ptr<QHash<QString, Message>> m_replyTargets = std::make_shared<QHash<QString, Message>>();
};
