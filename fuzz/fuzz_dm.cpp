// Outside JSON through the direct messages' readers: page replies, conversation lists (and the
// sidebar's rows mapped from them), send and edit replies and refusals, "/dm/calls" replies, and
// every direct-message frame of the core socket (new and edited messages, deletions, reactions
// added and removed, typing, call state) as the socket hands it to an open conversation, the
// sidebar and the call service. A RecordParseError is the expected answer to a value of the wrong
// kind; anything else that escapes, and every sanitizer report, is a finding.
#include <QDateTime>

#include <algorithm>
#include <cstdlib>

#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/context/state_services.h"
#include "core/dm/dm_call_service.h"
#include "core/dm/dm_chat_state.h"
#include "core/dm/dm_outbox.h"
#include "core/dm/dm_search.h"
#include "core/dm/dm_send.h"
#include "core/dm/dm_service.h"
#include "core/dm/dm_sidebar_rows.h"
#include "core/dm/dm_sidebar_state.h"
#include "core/models/record_rules.h"
#include "core/sound/sound_notification_service.h"
#include "fuzz_support.h"

namespace {

const char *const kFrameTypes[] = {"new_message",    "dm_message_updated", "message_deleted",
                                   "reaction_added", "reaction_removed",   "typing",
                                   "call_state"};

class SilentSink final : public SoundSink
{
public:
    void play(const QString &, const sounds::SoundSource &, double, bool) override {}
    void stop(const QString &) override {}
};

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void pageReply(const Json &reply)
{
    try {
        const dm::RawPage page = dm::readPage(reply, dm::DMService::kPageLimit);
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

// A list reply as the sidebar maps it: the service's unread counts, one row selected, one muted, a
// blocked partner, presence from the reply's "presence" object; every row's map for the host.
void conversationList(const Json &reply)
{
    QList<Conversation> conversations;
    try {
        conversations = dm::readConversations(reply);
    } catch (const RecordParseError &) {
        return;
    }
    for (const Conversation &c : conversations)
        (void)Conversation::fromJson(c.toJson());
    dm::SidebarInput in;
    in.conversations = conversations;
    in.me = QStringLiteral("me");
    if (!conversations.isEmpty()) {
        in.selectedId = conversations.first().id();
        in.muted.insert(conversations.last().id());
    }
    in.unread = dm::unreadAfterLoad(conversations, in.selectedId);
    in.blocked.insert(QStringLiteral("u2"));
    if (const Json *presence = json::member(reply, "presence"); presence && presence->is_object())
        for (auto it = presence->begin(); it != presence->end(); ++it) {
            try {
                in.presence.insert(QString::fromStdString(it.key()), User::fromJson(it.value()));
            } catch (const RecordParseError &) {
            }
        }
    in.ownName = QStringLiteral("Me");
    in.now = QDateTime::fromMSecsSinceEpoch(1'780'000'000'000LL, Qt::UTC);
    in.callPreview = [](const DmMessage &, bool mine, const QString &partner) {
        return mine ? QStringLiteral("out") : partner;
    };
    const QList<dm::SidebarRow> rows = dm::mapSidebar(in);
    for (const dm::SidebarRow &row : rows) {
        check(row.unread >= 0);
        (void)dm::openedConversation(row, row.unread);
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

// A session whose central clients exist but are not configured: the core socket never connects
// (its streams still carry what is added to them) and every request fails at once. The call
// service follows the socket for the whole run.
SessionContext &liveSession()
{
    static SessionContext *made = [] {
        AppContext &app = fuzzing::appContext();
        app.sounds().setSink(std::make_shared<SilentSink>());
        ApiSettings &settings = app.apiSettings();
        settings.initialised = true;
        settings.coreConfigured = false;
        app.renewSession();
        SessionContext &session = app.session();
        async::detach(&session, session.dmCalls().start(), "following calls");
        return &session;
    }();
    return *made;
}

// The conversation a frame is about: the message's, else the frame's own, else "c1".
QString conversationOf(const Json &frame)
{
    for (const Json *holder : {json::member(frame, "message"), &frame})
        if (holder && holder->is_object())
            if (const Json *id = json::member(*holder, "conversation_id"))
                if (const auto text = json::text(*id); text && !text->isEmpty())
                    return *text;
    return QStringLiteral("c1");
}

// The input (and, for a list or object, each member) as every direct-message frame type, heard by
// an open conversation (the input's "conversation" record, else one named by the frame), the
// sidebar and the call service.
void liveFrames(const Json &input)
{
    SessionContext &session = liveSession();
    const std::shared_ptr<WsClient> ws = session.api().coreWs;
    check(ws != nullptr);
    const Json *record = json::member(input, "conversation");
    const Json conversation =
        record && record->is_object()
            ? *record
            : Json{{"id", conversationOf(input)},
                   {"participants", Json::array({Json{{"user_id", "me"}}, Json{{"user_id", "u2"}}})}};
    dm::DMService &service = session.dms();
    QString opened;
    {
        dm::DmChatState chat(dm::chatServicesOf(session), Conversation::fromJson(conversation));
        opened = chat.conversation().id;
        chat.open();
        dm::DmSidebarState sidebar(dm::sidebarServicesOf(session));
        sidebar.start();
        QList<const Json *> frames{&input};
        if (input.is_array() || input.is_object())
            for (const Json &member : input)
                frames.append(&member);
        for (const Json *frame : frames)
            for (const char *type : kFrameTypes)
                ws->on(QString::fromLatin1(type)).add(*frame);
        QCoreApplication::processEvents();
        // Each message shows once.
        QSet<QString> ids;
        for (const DmMessage &m : chat.messages()) {
            check(m.id().isEmpty() || !ids.contains(m.id()));
            ids.insert(m.id());
        }
        chat.close();
    }
    // Nothing of this input is left for the next one.
    service.deletedMessages().clear();
    service.clearCachedMessages(opened);
    QCoreApplication::processEvents();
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
    liveFrames(*parsed);
    return 0;
}
