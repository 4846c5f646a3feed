#pragma once
// What a user does to a channel message besides writing it: switching an emoji reaction or a hat
// tip (the same request adds or removes it; the reply is the message's whole new list), polls
// (create, vote, end, edit, load by message), the socket's reaction and tip changes of a channel,
// and reports to the central service. One per session context; every community call goes to the
// server its caller names.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/api/community_target.h"
#include "core/base/json.h"
#include "core/models/poll.h"
#include "core/models/reaction.h"
#include "core/utils/text/composite_subscription.h"

class ApiClients;
class AppModeState;
class TokenManager;

struct ReportReceipt
{
    QString reference; // empty when the server gave none
    bool hosted = true; // false: the content lies on a server the service does not run
};

struct PollOptionEdit
{
    std::optional<QString> id; // none for a new option
    QString text;
};

struct NewPoll
{
    CommunityTarget target; // the server of the channel
    QString channelId;
    QString question;
    QStringList options;
    bool multiple = false;
    std::optional<QString> endsAt; // ISO-8601
};

namespace messaging {
// {"poll": {...}, "my_votes": [...]}: the poll with the reply's own votes (an empty list when
// missing); none when "poll" is no object. Throws RecordParseError for a poll of the wrong shape.
std::optional<Poll> pollFromReply(const Json &reply);

struct ReactionChange
{
    QString messageId;
    QList<Json> reactions;
};
// "reaction_added" / "reaction_removed" of one channel; none for another channel, a frame without
// "message_id" or a list entry that is no object.
// The frame's reactions as a message keeps them (reactions::kept, with `ownId` kept among the named).
std::optional<ReactionChange> reactionsOfChannel(const Json &frame, const QString &channelId,
                                                 const QString &ownId = QString());

struct TipChange
{
    QString messageId;
    QList<Tipper> tippers;
};
std::optional<TipChange> tipsOfChannel(const Json &frame, const QString &channelId);

// {"target_type", "target_id", "reason"}, "details" trimmed when not blank, "context" when not empty.
Json reportBody(const QString &targetType, const QString &targetId, const QString &reason,
                const std::optional<QString> &details, const std::optional<Json> &context);
} // namespace messaging

class MessageActions
{
public:
    MessageActions(ApiClients &api, const AppModeState &mode, TokenManager &tokens)
        : m_api(api), m_mode(mode), m_tokens(tokens)
    {}

    // None on failure; the caller keeps what it shows.
    QCoro::Task<std::optional<QList<Reaction>>> toggleReaction(CommunityTarget target, QString emoji,
                                                               QString messageId);
    QCoro::Task<std::optional<QList<Tipper>>> toggleTip(CommunityTarget target, std::optional<QString> hatId,
                                                        QString messageId);
    std::unique_ptr<CompositeStreamSubscription>
    subscribeToReactions(QObject *owner, const QString &channelId,
                         std::function<void(const QString &messageId, const QList<Json> &reactions)> onChange);
    std::unique_ptr<CompositeStreamSubscription>
    subscribeToTips(QObject *owner, const QString &channelId,
                    std::function<void(const QString &messageId, const QList<Tipper> &tippers)> onChange);

    // The reply as it came (its "message" is the poll's message), or none on failure.
    QCoro::Task<std::optional<Json>> createPoll(NewPoll poll);
    QCoro::Task<std::optional<Poll>> vote(const CommunityTarget &target, QString optionId, QString pollId);
    QCoro::Task<std::optional<Poll>> endPoll(const CommunityTarget &target, QString pollId);
    QCoro::Task<std::optional<Poll>> editPoll(const CommunityTarget &target, QString pollId, QString question,
                                              QList<PollOptionEdit> options);
    // None without a request for a message still being sent ("temp_" ids).
    QCoro::Task<std::optional<Poll>> getPollByMessage(CommunityTarget target, QString messageId);

    // Failures reach the caller (a 409 means already reported). In offgrid mode nothing is sent
    // and the receipt is empty and hosted.
    QCoro::Task<ReportReceipt> report(QString targetType, QString targetId, QString reason,
                                      std::optional<QString> details = std::nullopt,
                                      std::optional<Json> context = std::nullopt);

private:
    ApiClients &m_api;
    const AppModeState &m_mode;
    TokenManager &m_tokens;
};
