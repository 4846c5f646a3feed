// Outside JSON through the messaging services' readers: page replies (messages, reactions, tips,
// reply targets, deleted messages set aside), socket frames of a channel (messages, deletions,
// purges, typing, reaction and tip changes), poll replies, refused sends and interaction replies.
// A RecordParseError is the expected answer to a value of the wrong kind; anything else that
// escapes, and every sanitizer report, is a finding.
#include "core/api/api_errors.h"
#include "core/base/json.h"
#include "core/models/ephemeral_response.h"
#include "core/models/interaction.h"
#include "core/models/record_rules.h"
#include "core/services/messaging/message_actions.h"
#include "core/services/messaging/message_service.h"
#include "fuzz_support.h"

namespace {

void pageReply(const Json &reply)
{
    MessagePage page;
    QHash<QString, Message> targets;
    try {
        const messaging::PageRead read = messaging::readPage(reply, page, targets, MessageService::kPageLimit);
        for (const Message &m : read.raw) {
            (void)m.toJson();
            if (!read.raw.isEmpty())
                (void)read.raw.first().createdAt().text();
        }
        for (const auto &list : std::as_const(page.reactions))
            for (const Reaction &r : list)
                (void)r.toJson();
    } catch (const RecordParseError &) {
    }
}

void socketFrame(const Json &frame)
{
    // The frame's own channel as well as a fixed one, so the filters pass as often as they refuse.
    QString channel = QStringLiteral("c1");
    if (const Json *c = json::member(frame, "channel_id"))
        channel = json::text(*c).value_or(channel);
    for (const QString &ch : {channel, QStringLiteral("c1")}) {
        (void)messaging::messageOfChannel(frame, ch);
        (void)messaging::deletedOfChannel(frame, ch);
        (void)messaging::purgedOfChannel(frame, ch);
        (void)messaging::typingOfChannel(frame, ch);
        (void)messaging::reactionsOfChannel(frame, ch);
        (void)messaging::tipsOfChannel(frame, ch);
        if (const Json *inner = json::member(frame, "message"))
            (void)messaging::messageOfChannel(*inner, ch);
    }
}

void pollReply(const Json &reply)
{
    try {
        if (const auto poll = messaging::pollFromReply(reply))
            (void)Poll::fromJson(poll->toJson());
    } catch (const RecordParseError &) {
    }
}

void refusedSend(const Json &body)
{
    for (const qint64 status : {403, 404, 500}) {
        const Json *code = json::member(body, "code");
        const Json *error = json::member(body, "error");
        ApiException e(status, error ? json::text(*error).value_or(QString()) : QString(),
                       code ? json::text(*code) : std::nullopt, std::nullopt, body);
        (void)sendResultFromApiException(e);
    }
}

void interactionReply(const Json &reply)
{
    try {
        (void)Interaction::fromJson(reply);
    } catch (const RecordParseError &) {
    }
    try {
        (void)EphemeralResponse::fromJson(reply).isEmpty();
    } catch (const RecordParseError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = json::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!parsed)
        return 0;
    pageReply(*parsed);
    socketFrame(*parsed);
    pollReply(*parsed);
    refusedSend(*parsed);
    interactionReply(*parsed);
    if (parsed->is_object() || parsed->is_array())
        for (const Json &member : *parsed) {
            socketFrame(member);
            pollReply(member);
        }
    return 0;
}
