// Outside JSON through the direct messages' readers: page replies, conversation lists, send and
// edit replies and refusals, the core socket's direct-message frames (messages, deletions,
// reactions, typing, call state) and "/dm/calls" replies, with the rules that run on what they
// read (the merge of a reply into a list, search). A RecordParseError is the expected answer to a
// value of the wrong kind; anything else that escapes, and every sanitizer report, is a finding.
#include "core/api/api_errors.h"
#include "core/base/json.h"
#include "core/dm/dm_call_service.h"
#include "core/dm/dm_outbox.h"
#include "core/dm/dm_search.h"
#include "core/dm/dm_send.h"
#include "core/dm/dm_service.h"
#include "core/models/record_rules.h"
#include "fuzz_support.h"

namespace {

void pageReply(const Json &reply)
{
    try {
        const dm::RawPage page = dm::readPage(reply);
        for (const DmMessage &m : page.messages)
            (void)m.toJson();
        const QList<DmMessage> merged = dm::mergeLoadedMessages(page.messages, page.messages);
        QList<DmMessage> list;
        for (const DmMessage &m : merged)
            list = dm::reconcile(list, m);
        (void)dm::searchDmMessages(list, QStringLiteral("a"), QStringLiteral("me"));
        (void)dm::epochsIn(list);
    } catch (const RecordParseError &) {
    }
}

void conversationList(const Json &reply)
{
    try {
        for (const Conversation &c : dm::readConversations(reply))
            (void)Conversation::fromJson(c.toJson());
    } catch (const RecordParseError &) {
    }
}

void sendReply(const Json &reply)
{
    try {
        (void)DmMessage::fromJson(reply).toJson();
    } catch (const RecordParseError &) {
    }
    for (const qint64 status : {403, 409, 429, 500}) {
        const Json *code = json::member(reply, "code");
        const Json *error = json::member(reply, "error");
        const ApiException e(status, error ? json::text(*error).value_or(QString()) : QString(),
                             code ? json::text(*code) : std::nullopt, std::nullopt, reply);
        (void)dm::outcomeOfFailure(std::make_exception_ptr(e), status == 409);
    }
}

void frame(const Json &frame)
{
    QString conversation = QStringLiteral("c1");
    if (const Json *c = json::member(frame, "conversation_id"))
        conversation = json::text(*c).value_or(conversation);
    for (const QString &id : {conversation, QStringLiteral("c1")})
        try {
            (void)dm::messageOfFrame(frame, id);
        } catch (const RecordParseError &) {
        }
    if (const Json *call = json::member(frame, "call"); call && call->is_object()) {
        const dm::DmCall parsed = dm::DmCall::fromJson(*call);
        (void)parsed.inRoomIds();
        (void)dm::DmCallService::ringingMatch(parsed, parsed.id.toUpper(), {}, QStringLiteral("me"));
    }
}

void callsReply(const Json &reply)
{
    if (const Json *calls = json::member(reply, "calls"); calls && calls->is_array())
        for (const Json &item : *calls)
            if (item.is_object()) {
                const dm::DmCall call = dm::DmCall::fromJson(item);
                (void)call.ringingIds();
                (void)call.member(QStringLiteral("me"));
            }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        fuzzing::initialise();
        return true;
    }();
    (void)ready;
    const auto parsed = json::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!parsed)
        return 0;
    pageReply(*parsed);
    conversationList(*parsed);
    sendReply(*parsed);
    frame(*parsed);
    callsReply(*parsed);
    if (parsed->is_object() || parsed->is_array())
        for (const Json &member : *parsed)
            frame(member);
    return 0;
}
