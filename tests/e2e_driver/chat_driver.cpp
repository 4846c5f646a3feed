// A second chat client for end-to-end tests, run in its own process: it reads one JSON command per
// line on standard input, runs it through the program's own services, and prints what it hears
// from its community socket as JSON lines on standard output.
//
//   {"cmd":"sign_in","core_url":"http://...","email":"...","password":"...","community_url":"...","channel_id":"...",
//    "core_events":bool}
//       -> {"event":"ready","user_id":"..."} once the service has accepted the community socket,
//          or {"event":"error",...}
//   {"cmd":"send","content":"...","channel_id":"..."} -> {"event":"sent","result":"ok"|"failed"|"timed_out"}
//       (channel_id: another channel than the one signed in with)
//   {"cmd":"voice_join","channel_id":"..."}       -> {"event":"voice_sent"} (the seat is the account's)
//   {"cmd":"voice_leave","channel_id":"..."}      -> {"event":"voice_sent"}
//   {"cmd":"edit","message_id":"...","content":"..."} -> {"event":"edited","ok":bool}
//   {"cmd":"delete","message_id":"..."}           -> {"event":"deleted","ok":bool}
//   {"cmd":"react","message_id":"...","emoji":"..."} -> {"event":"reacted","count":n}
//   {"cmd":"typing"}                              -> {"event":"typed"}
//   {"cmd":"send",...,"reply_to_id":"..."}         a reply
//   {"cmd":"upload","path":"...","file_name":"...","content_type":"...","content":"[Image]"}
//       -> {"event":"uploaded","result":"ok"|"failed"|"timed_out","url":"..."} (the file's bytes, posted)
//   {"cmd":"poll","question":"...","options":["...", ...]} -> {"event":"polled","message_id":"...","poll_id":"..."}
//   {"cmd":"poll_get","message_id":"..."}         -> {"event":"poll","counts":{"<option text>":n, ...}}
//   {"cmd":"join","code":"...","community_url":"...","channel_id":"...","listen":bool}
//       -> {"event":"joined","result":"<JoinResult kind>","server_id":"..."} (with a community_url,
//          later sends go to that server's channel; "listen": the community socket is accepted
//          again before the answer, as after a kick)
//   {"cmd":"moderate","action":"...",...}        -> {"event":"moderated",...} (member_watch.h)
//   {"cmd":"pet_...",...}                        the pet's moves (pet_member.h)
//   {"cmd":"soundboard_...",...}                 the soundboard's play, consent and tone (soundboard_member.h)
//   {"cmd":"servers"}                             -> {"event":"servers","ok":bool,"servers":[{"id","name"}, ...]}
//   {"cmd":"server_create","name":"...","public":bool,"slug":"...","tags":["..."],"category":"..."}
//       -> {"event":"server_created","ok":bool,"id":"...","api_url":"..."} (slug, tags, category optional)
//   {"cmd":"invite_create","community_url":"...","server_id":"..."} -> {"event":"invite_created","code":"..."}
//   {"cmd":"bot_create","name":"...","description":"...","public":bool,"requested_permissions":n}
//       -> {"event":"bot_created","ok":bool,"id":"..."} (a bot this account owns; its secret is not printed)
//   {"cmd":"server_members","community_url":"...","server_id":"..."}
//       -> {"event":"server_members","ok":bool,"user_ids":["...", ...]}
//   {"cmd":"profile","user_id":"...","avatar":bool}  (read fresh from the central service)
//       -> {"event":"profile","ok":bool,"display_name":"...","avatar_url":"...","worn_hat_id":"..."}
//          with "avatar": also "avatar_bytes", the picture as the program downloads it, in
//          base64 ("" when it did not download)
//   {"cmd":"friend_request","username":"..."}    -> {"event":"friend_requested","ok":bool,"code":"..."}
//   {"cmd":"sparks_give","server_id":"...","amount":n,"request_id":"..."}
//       -> {"event":"sparks_given","ok":bool,"status":n,"code":"..."} (Sparks from this account's balance
//          to the server's wallet; the same request id sent again charges once)
//   {"cmd":"pet_trick","trick":"...","server_id":"..."} (the server of the channel when none)
//       -> {"event":"pet_tricked","ok":bool,"status":n,"error":"..."} (asked on the community server)
//   {"cmd":"friends"}
//       -> {"event":"friends","ok":bool,"friends":["<user id>", ...],
//           "incoming":[{"id","user_id"}, ...],"outgoing":[{"id","user_id"}, ...]}
//   {"cmd":"friend_accept","request_id":"..."}   -> {"event":"friend_accepted","ok":bool}
//   {"cmd":"presence","status":"online"|"away"|"busy"|"offline"|"invisible"}
//       -> {"event":"presence_set","ok":bool} (posted through the program's presence service)
//   {"cmd":"quit"}
// Sealed direct messages (sign in with "e2ee":true; community_url and channel_id may then be left
// out):
//   {"cmd":"enrol","rotate":bool}                 -> {"event":"enrolled","ok":bool,"phrase":"...","identity_pub":"..."}
//       ("rotate": start over with a new key in place of the published one)
//   {"cmd":"restore","phrase":"..."}              -> {"event":"restored","outcome":"ok"|"wrong_phrase"|...}
//   {"cmd":"seal","conversation_id":"...","peer_id":"...","content":"..."}
//       -> {"event":"sealed","state":"ready"|"peer_changed"|...,"message_id":"..."} (no peer_id: notes)
//   {"cmd":"seal_file","conversation_id":"...","peer_id":"...","path":"...","file_name":"...",
//    "content_type":"...","content":"..."}
//       -> {"event":"sealed_file","ok":bool,"message_id":"..."} (the file sealed, uploaded and sent
//          through the direct-message services; ok only when both went sealed)
//   {"cmd":"open","conversation_id":"...","peer_id":"..."}
//       -> {"event":"opened","messages":[{"id","sender_id","content","state"}, ...]} oldest first;
//          a message with a sealed file adds "file_name" and "file_sha256" (hex of the opened
//          bytes, "" when they did not open)
//   {"cmd":"safety_number","peer_id":"..."}      -> {"event":"safety_number","number":"..."} ("" unknown)
// Heard: new_message, message_updated (id, author_id, content, attachment_url), message_deleted (message_id),
// reactions (message_id, reactions), typing (user_id); a pet's trick as
// {"event":"pet_trick_heard","trick","visit","by"} ("visit" empty for the server's own pet);
// member_updated, member_removed and the socket's state (member_watch.h); a profile's change on the central socket as
// {"event":"member_updated","scope":"core","user_id":"..."}.
//
// Direct messages, over the central service's socket:
//   {"cmd":"dm_sign_in","core_url":"...","email":"...","password":"..."}
//       -> {"event":"ready","user_id":"..."} once the core socket is accepted
//   {"cmd":"dm_open","user_id":"..."}               -> {"event":"dm_opened","conversation_id":"..."}
//   {"cmd":"dm_send","conversation_id":"...","content":"..."} -> {"event":"dm_sent","id":"...","ok":bool}
//   {"cmd":"dm_edit","conversation_id":"...","message_id":"...","content":"..."} -> {"event":"dm_edited","ok":bool}
//   {"cmd":"dm_delete","conversation_id":"...","message_id":"..."} -> {"event":"dm_deleted","ok":bool}
//   {"cmd":"dm_react","conversation_id":"...","message_id":"...","emoji":"..."} -> {"event":"dm_reacted","count":n}
//   {"cmd":"dm_typing","conversation_id":"..."}     -> {"event":"dm_typed"}
//   {"cmd":"dm_call","conversation_id":"..."}       -> {"event":"dm_called","call_id":"..."}
//   {"cmd":"dm_decline","conversation_id":"..."}    -> {"event":"dm_declined"}
//   {"cmd":"dm_leave_call","conversation_id":"..."} -> {"event":"dm_left"}
// Heard: {"event":"dm_heard","type":"<frame type>","frame":{...}} for new_message,
// dm_message_updated, message_deleted, reaction_added, reaction_removed, typing and call_state.
//
// Voice and video, after sign_in (the program's media stack, a test tone for a microphone):
//   {"cmd":"media_join","channel_id":"...","tone_hz":440,"camera":bool,"share_tone_hz":660}
//       joins the voice channel's media room with a grant of "/livekit/token" and publishes;
//       with "url" and "token" (a call's grant) it joins that room instead;
//       -> {"event":"media_state","state":"connected"} or {"event":"media_error","status":n,"what":"..."}
//   {"cmd":"media_mute","muted":bool}             -> {"event":"media_muted","muted":bool}
//   {"cmd":"media_data","topic":"...","payload":"..."} -> {"event":"media_data_sent","ok":bool}
//   {"cmd":"media_leave"}                         -> {"event":"media_left"}
//   {"cmd":"media_share","on":bool,"width":1280,"height":720,"fps":15,"kbps":1500} shares the test
//       picture on the grant's share feed, announced as one layer -> {"event":"media_shared","ok","what"}
//   {"cmd":"media_watch"} watches the others' shares as the program's viewer: the status goes to
//       the sharer every 5 s -> {"event":"media_watching"}; each status sent {"event":"media_viewer_sent",
//       "topic","payload"}
// Heard, while in a room: every second {"event":"media_heard","identity","hz","rms","silent","played"}
// per other member (its last second of playout; "silent": the fraction of silent 20 ms frames) and
// {"event":"media_video","identity","fps"} per video; {"event":"media_share","identity","width",
// "height","fps","distinct","tone_db","other_db","played"} per screen share (its last 2 s: picture
// size, frame rate, different pictures, and the levels of share_tone_hz and of our own tone in its
// sound, dBFS); {"event":"media_talking","speakers":[...]},
// {"event":"media_data","topic","payload","sender"}, {"event":"media_state","state":"reconnecting"|
// "reconnected"|"kicked"|"duplicate"|"deleted"|"failed","reason":"..."}.
//
// Voice through the program's voice engine, after sign_in (a test tone for a microphone):
//   {"cmd":"voice_start"}                          -> {"event":"voice_started"} (calls ring from now on)
//   {"cmd":"voice_connect","channel_id":"...","tone_hz":660,"server_id":"..."} -> {"event":"voice_connected","ok":bool}
//       (server_id optional: the server's id in the call's target, which the soundboard needs)
//   {"cmd":"voice_disconnect"}                     -> {"event":"voice_disconnected"}
//   {"cmd":"voice_mute","muted":bool}              -> {"event":"voice_muted","muted":bool}
//   {"cmd":"voice_deafen","deafened":bool}         -> {"event":"voice_deafened","deafened":bool}
//   {"cmd":"voice_volume","user_id":"...","volume":0.5} -> {"event":"voice_volume_set"}
//   {"cmd":"voice_call","conversation_id":"...","tone_hz":660} starts or answers the call
//       -> {"event":"voice_connected","ok":bool}
//   {"cmd":"voice_decline","conversation_id":"..."} -> {"event":"voice_declined"}
//   {"cmd":"voice_tone","hz":200}                  the microphone made again on a tone of hz; 0 silences
//       it (its gain at 0) -> {"event":"voice_tone","hz":n,"ok":bool}
//   {"cmd":"voice_data","topic":"...","payload":"...","count":1,"every_ms":0}
//       the payload count times, every_ms apart, on the room's data -> {"event":"voice_data_sent","sent":n}
//   {"cmd":"activity_...",...}                    a game beside the room, the test as its page
//       (activity_member.h)
// Heard: {"event":"voice_state","connected","connecting","rejoining","channel_id","call","mic",
// "deafened","server_muted","server_deafened","members":[...]} on each change of the record;
// {"event":"voice_heard","identity","hz","rms","silent","played"} every second per other member;
// {"event":"voice_moved","channel_id"} (followed at once), {"event":"voice_snack","key"},
// {"event":"voice_ringing","conversation_id"} when a call rings here; {"event":"voice_data","topic",
// "payload","sender"} for each data message of the room.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>

#include <cstdio>
#include <iostream>
#include <memory>
#include <unistd.h>

#include "await.h"
#include "community_socket.h"
#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/api/community_target.h"
#include "core/api/http.h"
#include "core/api/request_failure.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/json.h"
#include "core/bubbles/attachment_owner.h"
#include "core/context/session_context.h"
#include "core/crypto/conversation_keys.h"
#include "core/crypto/dm_crypto.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/crypto/safety_number.h"
#include "core/crypto/sealing.h"
#include "core/dm/dm_call_service.h"
#include "core/dm/dm_outbox.h"
#include "core/dm/dm_service.h"
#include "core/dm/dm_upload.h"
#include "core/media/plugin/media_plugin.h"
#include "core/models/dm_message.h"
#include "core/models/server.h"
#include "core/pets/pet_service.h"
#include "core/pets/pet_states.h"
#include "core/services/community/bot_service.h"
#include "core/services/community/invite_service.h"
#include "core/services/community/member_service.h"
#include "core/services/community/server_service.h"
#include "core/services/cosmetics/avatar_fetch.h"
#include "core/services/env.h"
#include "core/services/friend_service.h"
#include "core/services/messaging/message_actions.h"
#include "core/services/messaging/message_service.h"
#include "core/services/presence_service.h"
#include "core/services/profile_service.h"
#include "core/services/storage_service.h"
#include "core/services/voice_presence_service.h"
#include "core/sparks/sparks_service.h"
#include "core/sparks/supporter_levels.h"
#include "drain.h"
#include "session_fixture.h"
#include "test_context.h"
#ifdef VEBRIN_MEDIA_NATIVE
#include "activity_member.h"
#include "media_member.h"
#include "soundboard_member.h"
#include "voice_member.h"
#endif
#include "member_watch.h"
#include "pet_member.h"
#include "wear_member.h"

namespace {

// std::endl flushes, so the process reading our output gets the line at once and not when the
// stream's buffer fills. Answers and heard events share this one path.
void emitLine(const Json &event)
{
    std::cout << json::dump(event).toStdString() << std::endl;
}

// A missing key and a value that json::text cannot read as text both come back as "", so callers
// test for emptiness and cannot tell the two apart.
QString textOf(const Json &object, const char *key)
{
    const Json *value = json::member(object, key);
    return value ? json::text(*value).value_or(QString()) : QString();
}

// Cuts a message down to five fixed keys. The keys are there even when the message lacks them,
// with "" as the value, so a reader can compare without checking for presence.
Json heardMessage(const char *event, const Json &message)
{
    return Json{{"event", event},
                {"id", textOf(message, "id")},
                {"author_id", textOf(message, "author_id")},
                {"content", textOf(message, "content")},
                {"attachment_url", textOf(message, "attachment_url")}};
}

// Takes the commands and keeps what outlives one of them: the channel and community that later
// commands default to, the subscriptions behind the heard events, and the media, voice and game
// members made on first use.
class Driver : public QObject
{
public:
    // The fixture is held by reference and not owned; main() destroys the driver before it.
    explicit Driver(testsupport::SessionFixture &fx) : m_fx(fx) {}

    // Starts a coroutine per line and returns without waiting for it. Two lines sent back to back
    // can therefore overlap, and their answers come in the order they finish; a test that needs
    // one command's effect has to read its answer before it writes the next.
    void onLine(const QByteArray &line)
    {
        // Valid JSON of another kind, such as [1] or 3, is refused too, since the commands are
        // read by key.
        const auto command = json::parse(line);
        if (!command || !command->is_object()) {
            emitLine(Json{{"event", "error"}, {"what", "not a JSON object"}});
            return;
        }
        async::detach(this, run(*command), "driver command");
    }

private:
    // The command is taken by value: onLine() returns while this coroutine may still be suspended,
    // and a reference to its local would then dangle. The branches are tried in order, so an exact
    // name has to stand before the prefix that would also match it.
    QCoro::Task<> run(Json command)
    {
        const QString cmd = textOf(command, "cmd");
        // exit() only tells the event loop to return; the teardown after app.exec() in main()
        // still runs.
        if (cmd == QLatin1String("quit")) {
            QCoreApplication::exit(0);
            co_return;
        }
        if (cmd == QLatin1String("sign_in")) {
            auto task = signIn(command);
            co_await std::move(task);
            co_return;
        }
        // Has to come before the "dm_" prefix below, or runDm() would get it and answer "unknown
        // command".
        if (cmd == QLatin1String("dm_sign_in")) {
            auto task = dmSignIn(command);
            co_await std::move(task);
            co_return;
        }
        // The whole prefix belongs to runDm(), which also answers for names it does not know.
        if (cmd.startsWith(QLatin1String("dm_"))) {
            auto task = runDm(command);
            co_await std::move(task);
            co_return;
        }
        SessionContext &session = m_fx.session();
        if (cmd == QLatin1String("send")) {
            OutgoingMessage message;
            // The community and channel are those of sign_in or of a later join with a
            // community_url; before either they are empty.
            message.target = m_community;
            const QString other = textOf(command, "channel_id");
            message.channelId = other.isEmpty() ? m_channel : other;
            message.content = textOf(command, "content");
            // replyToId is left unset for a missing or empty id, so the message goes out as a
            // plain one and not as a reply to "".
            if (const QString reply = textOf(command, "reply_to_id"); !reply.isEmpty())
                message.replyToId = reply;
            auto send = session.messages().sendMessageDetailed(message);
            const SendResult result = co_await std::move(send);
            // Whatever is neither SendOk nor SendTimedOut counts as "failed", so a new kind of
            // result would land there as well.
            const char *kind = std::holds_alternative<SendOk>(result)         ? "ok"
                               : std::holds_alternative<SendTimedOut>(result) ? "timed_out"
                                                                              : "failed";
            emitLine(Json{{"event", "sent"}, {"result", kind}});
        } else if (cmd == QLatin1String("upload")) {
            QFile file(textOf(command, "path"));
            // A file that cannot be opened gives empty bytes and no error of its own; the upload
            // is still tried with them.
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            auto upload =
                StorageService::uploadChannelAttachment(session.api(), m_community, bytes, m_channel,
                                                        textOf(command, "file_name"), textOf(command, "content_type"));
            const CommunityUploadResult uploaded = co_await std::move(upload);
            // Without a url there is nothing to attach, so no message is posted and the answer
            // comes from here.
            if (!uploaded.url) {
                emitLine(Json{{"event", "uploaded"}, {"result", "failed"}, {"url", ""}});
                co_return;
            }
            OutgoingMessage message;
            message.target = m_community;
            message.channelId = m_channel;
            message.content = textOf(command, "content");
            message.attachmentUrl = uploaded.url;
            auto send = session.messages().sendMessageDetailed(message);
            const SendResult result = co_await std::move(send);
            // The file is already uploaded at this point, so its url is reported even when the
            // message that should carry it was not accepted.
            emitLine(Json{{"event", "uploaded"},
                          {"result", std::holds_alternative<SendOk>(result) ? "ok" : "failed"},
                          {"url", *uploaded.url}});
        } else if (cmd == QLatin1String("poll")) {
            NewPoll poll;
            poll.target = m_community;
            poll.channelId = m_channel;
            poll.question = textOf(command, "question");
            // An option that is not text is added as an empty one instead of being skipped, so the
            // options keep their positions.
            if (const Json *options = json::member(command, "options"); options && options->is_array())
                for (const Json &o : *options)
                    poll.options << json::text(o).value_or(QString());
            auto create = session.messageActions().createPoll(poll);
            const std::optional<Json> reply = co_await std::move(create);
            // The reply holds the chat message and the poll as two members with separate ids;
            // poll_get later asks by the message's. With no reply both ids are "".
            const Json *message = reply ? json::member(*reply, "message") : nullptr;
            const Json *made = reply ? json::member(*reply, "poll") : nullptr;
            emitLine(Json{{"event", "polled"},
                          {"message_id", message ? textOf(*message, "id") : QString()},
                          {"poll_id", made ? textOf(*made, "id") : QString()}});
        } else if (cmd == QLatin1String("poll_get")) {
            auto get = session.messageActions().getPollByMessage(m_community, textOf(command, "message_id"));
            const std::optional<Poll> poll = co_await std::move(get);
            // The counts are keyed by the option's text: options "a" with 2 votes and "b" with 0
            // give {"a":2,"b":0}. Two options with the same text would share a key and the later
            // one would win. A poll that is not found gives {}.
            Json counts = Json::object();
            if (poll)
                for (const PollOption &o : poll->options())
                    counts[o.text().toStdString()] = o.count();
            emitLine(Json{{"event", "poll"}, {"counts", counts}});
        } else if (cmd == QLatin1String("edit")) {
            auto edit =
                session.messages().editMessage(m_community, textOf(command, "message_id"), textOf(command, "content"));
            const auto edited = co_await std::move(edit);
            emitLine(Json{{"event", "edited"}, {"ok", edited.has_value()}});
        } else if (cmd == QLatin1String("delete")) {
            auto del = session.messages().deleteMessage(m_community, textOf(command, "message_id"));
            const bool ok = co_await std::move(del);
            emitLine(Json{{"event", "deleted"}, {"ok", ok}});
        } else if (cmd == QLatin1String("react")) {
            auto toggle = session.messageActions().toggleReaction(m_community, textOf(command, "emoji"),
                                                                  textOf(command, "message_id"));
            const auto list = co_await std::move(toggle);
            // -1 marks a toggle that failed, to keep it apart from 0, a toggle that worked and
            // left the message with no reactions.
            emitLine(Json{{"event", "reacted"}, {"count", list ? qint64(list->size()) : qint64(-1)}});
        } else if (cmd == QLatin1String("voice_join")) {
            // Tells the presence service of the seat and joins no media room. The call is not
            // awaited, so the answer means that it was handed over, not that the server took it.
            // This name and voice_leave have to be matched before the "voice_" prefix below.
            session.voicePresence().sendVoiceJoin(std::nullopt, textOf(command, "channel_id"), false, true, QString());
            emitLine(Json{{"event", "voice_sent"}});
        } else if (cmd == QLatin1String("voice_leave")) {
            session.voicePresence().sendVoiceLeave(textOf(command, "channel_id"));
            emitLine(Json{{"event", "voice_sent"}});
        } else if (cmd.startsWith(QLatin1String("activity_"))) {
            // Games run on the engine of the voice commands, and runActivity() refuses until one
            // of those has made it.
            auto activity = runActivity(cmd, command);
            co_await std::move(activity);
        } else if (cmd.startsWith(QLatin1String("voice_"))) {
            auto voice = runVoice(cmd, command);
            co_await std::move(voice);
        } else if (cmd.startsWith(QLatin1String("media_"))) {
            auto media = runMedia(cmd, command);
            co_await std::move(media);
        } else if (cmd.startsWith(QLatin1String("soundboard_"))) {
            auto soundboard = runSoundboard(command);
            co_await std::move(soundboard);
        } else if (cmd == QLatin1String("typing")) {
            // Not awaited: "typed" says that the indicator was handed to the service for the
            // signed-in channel.
            session.messages().sendTypingIndicator(m_channel);
            emitLine(Json{{"event", "typed"}});
        } else if (cmd == QLatin1String("join")) {
            auto joining = session.invites().joinServer(textOf(command, "code"));
            const JoinResult joined = co_await std::move(joining);
            // Later sends go to the joined server's channel when the command names one.
            if (joined.kind == JoinResult::Kind::ok && !textOf(command, "community_url").isEmpty()) {
                // From here on send, upload, poll, edit and the like act on the joined server. The
                // message, typing and reaction subscriptions of signIn() are not made anew for its
                // channel.
                m_community =
                    CommunityTarget::atUrl(textOf(command, "community_url"), joined.serverId.value_or(QString()));
                m_channel = textOf(command, "channel_id");
                // Only a JSON true counts; a missing "listen" or the text "true" leaves the
                // community socket as it is.
                if (const Json *listen = json::member(command, "listen");
                    listen && listen->is_boolean() && listen->get<bool>()) {
                    co_await testsupport::joinCommunitySocket(session, m_community.baseUrl);
                    // The socket is read from the session after the join, so the watch listens on
                    // the one in use now. The "joined" answer waits for both steps, which lets a
                    // test act on the new server as soon as it reads the line.
                    watch().listen(session.api().communityWs);
                }
            }
            emitLine(Json{{"event", "joined"},
                          {"result", toString(joined.kind)},
                          {"server_id", joined.serverId.value_or(QString())}});
        } else if (cmd == QLatin1String("wear")) { // wear_member.h
            auto wearing = e2e::runWearCommand(session, command, [](const Json &e) { emitLine(e); });
            co_await std::move(wearing);
        } else if (cmd.startsWith(QLatin1String("pet_"))) {
            auto pet = e2e::runPetCommand(session, m_community.baseUrl, command, [](const Json &e) { emitLine(e); });
            co_await std::move(pet);
        } else if (cmd == QLatin1String("moderate")) {
            // watch() makes the member watch if need be, so moderating does not depend on an
            // earlier sign-in having a community_url.
            auto moderating = watch().moderate(m_community, command);
            co_await std::move(moderating);
        } else if (cmd == QLatin1String("servers")) {
            // A failed load shows in "ok"; the list is printed either way with whatever items the
            // load holds.
            auto loading = session.servers().loadServers();
            const ListLoad<Server> loaded = co_await std::move(loading);
            Json list = Json::array();
            for (const Server &server : loaded.items)
                list.push_back(Json{{"id", server.id()}, {"name", server.name()}});
            emitLine(Json{{"event", "servers"}, {"ok", !loaded.failed()}, {"servers", list}});
        } else if (cmd == QLatin1String("server_create")) {
            // A server of this account, with the address its link carries when "slug" is given.
            auto creating = caught([&] {
                // The lambda refers to locals by reference, which holds because they live in this
                // coroutine's frame across the wait. "public" is looked up before it is read, so a
                // command without it, or with something other than a boolean, asks for a server
                // that is not public.
                return session.servers().createServer(textOf(command, "name"), json::member(command, "public") &&
                                                                                   command["public"].is_boolean() &&
                                                                                   command["public"].get<bool>());
            });
            const Caught<Json> created = co_await std::move(creating);
            // A refused creation leaves created.value empty, and with it the id. The steps below
            // test the id, so they are skipped and the answer becomes "ok":false.
            const Json *server = created.value ? json::member(*created.value, "server") : nullptr;
            const QString id = server ? textOf(*server, "id") : QString();
            const QString apiUrl = server ? textOf(*server, "api_url") : QString();
            // Starts as true so that a command without a slug is not counted as a failure; only a
            // naming that was tried and threw turns it false.
            bool slugged = true;
            if (const QString slug = textOf(command, "slug"); !slug.isEmpty() && !id.isEmpty()) {
                auto naming = caught([&] { return session.servers().updateSlugStrict(id, slug); });
                const Caught<Server> named = co_await std::move(naming);
                slugged = !named.error;
            }
            // Its listing: tags and a category, as the owner sets them in the settings.
            bool listed = true;
            const Json *tags = json::member(command, "tags");
            // An empty array still counts as tags given and sets the list to empty, while a
            // missing one leaves patch.tags unset. The same goes for the category, which is
            // patched only when it has text.
            if (!id.isEmpty() && ((tags && tags->is_array()) || !textOf(command, "category").isEmpty())) {
                ServerProfilePatch patch;
                patch.name = textOf(command, "name");
                if (tags && tags->is_array()) {
                    QStringList list;
                    // Tags that are not strings are skipped here, unlike poll options, which turn
                    // into empty ones.
                    for (const Json &tag : *tags)
                        if (tag.is_string())
                            list << QString::fromStdString(tag.get<std::string>());
                    patch.tags = list;
                }
                if (const QString category = textOf(command, "category"); !category.isEmpty())
                    patch.category = category;
                auto updating = session.servers().updateServer(id, patch);
                const std::optional<Server> updated = co_await std::move(updating);
                listed = updated.has_value();
            }
            // "ok" needs all three steps, yet the id is printed as soon as the server exists. A
            // server whose slug was refused therefore gives "ok":false with a filled id.
            emitLine(Json{{"event", "server_created"},
                          {"ok", !id.isEmpty() && slugged && listed},
                          {"id", id},
                          {"api_url", apiUrl}});
        } else if (cmd == QLatin1String("bot_create")) {
            const Json *bits = json::member(command, "requested_permissions");
            const Json *isPublic = json::member(command, "public");
            // Missing or mistyped settings fall back to the least: not public, and 0 for the
            // requested permissions when they are not an integer.
            auto creating = caught([&] {
                return session.bots().createBot(textOf(command, "name"), textOf(command, "description"), QString(),
                                                QString(), isPublic && isPublic->is_boolean() && isPublic->get<bool>(),
                                                bits && bits->is_number_integer() ? bits->get<qint64>() : 0);
            });
            const Caught<std::optional<Json>> created = co_await std::move(creating);
            // Two layers are folded into one: value is empty when the call threw, and the optional
            // inside it is empty when the call returned without a bot. Either way the id stays ""
            // and "ok" is false.
            const std::optional<Json> bot = created.value ? *created.value : std::nullopt;
            const QString id = bot ? textOf(*bot, "id") : QString();
            emitLine(Json{{"event", "bot_created"}, {"ok", !id.isEmpty()}, {"id", id}});
        } else if (cmd == QLatin1String("invite_create")) {
            // The server comes from the command and not from m_community, so an invite can be made
            // for a server this driver is not signed in to.
            auto inviting = session.invites().createInvite(
                CommunityTarget::atUrl(textOf(command, "community_url"), textOf(command, "server_id")));
            const std::optional<Json> invite = co_await std::move(inviting);
            emitLine(Json{{"event", "invite_created"}, {"code", invite ? textOf(*invite, "code") : QString()}});
        } else if (cmd == QLatin1String("profile")) {
            const QString userId = textOf(command, "user_id");
            // The cached profile has to go first, or getProfile() could answer with the one from
            // before the change a test is looking for.
            session.profiles().invalidateCache(userId);
            auto reading = session.profiles().getProfile(userId);
            const std::optional<User> user = co_await std::move(reading);
            // Each text falls back to "" both for a user who was not found and for one who lacks
            // the field; "ok" tells the two apart.
            Json answer{{"event", "profile"},
                        {"ok", user.has_value()},
                        {"display_name", user ? user->displayName().value_or(QString()) : QString()},
                        {"avatar_url", user ? user->avatarUrl().value_or(QString()) : QString()},
                        {"worn_hat_id", user ? user->wornHatId().value_or(QString()) : QString()}};
            // Only a JSON true asks for the picture. The key "avatar_bytes" is then in the answer
            // whatever happens, so a user without an avatar url gives "" just like a download that
            // failed.
            if (const Json *avatar = json::member(command, "avatar"); avatar && *avatar == true) {
                std::optional<QByteArray> bytes;
                if (user && user->avatarUrl()) {
                    // Made once and given this object as its parent, so Qt deletes it with the
                    // driver; later profile commands use the same one.
                    if (!m_pictures)
                        m_pictures = http::createHttpClient(this);
                    auto fetching = cosmetics::fetchAvatarBytes(m_pictures, *user->avatarUrl(), this);
                    bytes = co_await std::move(fetching);
                }
                answer["avatar_bytes"] = bytes ? bytes->toBase64().toStdString() : std::string();
            }
            emitLine(answer);
        } else if (cmd == QLatin1String("sparks_give")) {
            const Json *amount = json::member(command, "amount");
            // An amount that is missing or not an integer is passed on as 0, and the outcome of
            // that is reported like that of any other transfer.
            auto giving = caught(sparks::transfer(session.api().coreApi, textOf(command, "server_id"),
                                                  amount && amount->is_number_integer() ? amount->get<qint64>() : 0,
                                                  textOf(command, "request_id"), &session.supporterLevels()));
            const Caught<void> given = co_await std::move(giving);
            // 200 stands for success and is not read from a reply. A failure starts at 0 and keeps
            // it unless the exception is an ApiException, which brings its own status and code.
            qint64 status = given.failed() ? 0 : 200;
            QString code;
            if (given.failed()) {
                // The stored exception has to be thrown again for its type to be seen. The last
                // handler swallows the other types, so that they too end in an answer line and the
                // test does not wait for one in vain.
                try {
                    std::rethrow_exception(given.error);
                } catch (const ApiException &e) {
                    status = e.status;
                    code = e.code.value_or(QString());
                } catch (...) {
                }
            }
            emitLine(Json{{"event", "sparks_given"}, {"ok", !given.failed()}, {"status", status}, {"code", code}});
        } else if (cmd == QLatin1String("pet_trick")) {
            QString serverId = textOf(command, "server_id");
            if (serverId.isEmpty())
                serverId = m_community.serverId;
            PetService &pets = session.pets().service();
            if (!m_community.baseUrl.isEmpty())
                pets.rememberApiUrl(serverId, m_community.baseUrl);
            auto asking = caught(pets.trick(serverId, textOf(command, "trick")));
            const Caught<void> asked = co_await std::move(asking);
            qint64 status = asked.failed() ? 0 : 200;
            QString error;
            if (asked.failed()) {
                try {
                    std::rethrow_exception(asked.error);
                } catch (const ApiException &e) {
                    status = e.status;
                    error = e.error;
                } catch (...) {
                }
            }
            emitLine(Json{{"event", "pet_tricked"}, {"ok", !asked.failed()}, {"status", status}, {"error", error}});
        } else if (cmd == QLatin1String("friend_request")) {
            auto asking = session.friends().service().sendFriendRequest(textOf(command, "username"));
            // The service returns the refusal as a value, so an empty optional means success. A
            // refusal without a code gives "code":"" beside "ok":false.
            const std::optional<ApiException> refused = co_await std::move(asking);
            emitLine(Json{{"event", "friend_requested"},
                          {"ok", !refused.has_value()},
                          {"code", refused ? refused->code.value_or(QString()) : QString()}});
        } else if (cmd == QLatin1String("friends")) {
            FriendService &friends = session.friends().service();
            // The three lists are fetched one after the other, and a failed one does not stop the
            // rest; it shows in "ok" and as an empty list.
            auto f = friends.fetchFriends();
            const auto listed = co_await std::move(f);
            auto in = friends.fetchFriendRequests();
            const auto incoming = co_await std::move(in);
            auto out = friends.fetchOutgoingRequests();
            const auto outgoing = co_await std::move(out);
            const QString me = m_fx.tokens().currentUserId().value_or(QString());
            // Finds the person at the other end of a row, whichever side asked. With me = "a", the
            // rows (a, b) and (b, a) both give "b". A profile that came with the row and has an id
            // is taken first.
            const auto other = [&me](const Friend &r) {
                if (r.friendProfile() && !r.friendProfile()->id().isEmpty())
                    return r.friendProfile()->id();
                return r.userId() == me ? r.friendId() : r.userId();
            };
            // "id" is the request's own id and "user_id" the other person's, so both directions
            // can be printed by the same code.
            const auto requests = [&](const std::optional<QList<Friend>> &list) {
                Json out = Json::array();
                for (const Friend &r : list.value_or(QList<Friend>{}))
                    out.push_back(Json{{"id", r.id()}, {"user_id", other(r)}});
                return out;
            };
            Json ids = Json::array();
            for (const Friend &r : listed.value_or(QList<Friend>{}))
                ids.push_back(other(r));
            // One list that failed makes the whole answer "ok":false, because its empty array
            // would otherwise read as having no friends or requests.
            emitLine(Json{{"event", "friends"},
                          {"ok", listed.has_value() && incoming.has_value() && outgoing.has_value()},
                          {"friends", ids},
                          {"incoming", requests(incoming)},
                          {"outgoing", requests(outgoing)}});
        } else if (cmd == QLatin1String("presence")) {
            // The status text is passed on unchecked; a refusal comes back as "ok":false.
            auto posting = session.presence().updateUserStatus(textOf(command, "status"));
            const bool ok = co_await std::move(posting);
            emitLine(Json{{"event", "presence_set"}, {"ok", ok}});
        } else if (cmd == QLatin1String("friend_accept")) {
            auto accepting = session.friends().service().acceptFriendRequest(textOf(command, "request_id"));
            const bool ok = co_await std::move(accepting);
            emitLine(Json{{"event", "friend_accepted"}, {"ok", ok}});
        } else if (cmd == QLatin1String("server_members")) {
            // Like invite_create, this reads the server named in the command and leaves
            // m_community alone.
            auto loading = session.members().loadMembers(
                CommunityTarget::atUrl(textOf(command, "community_url"), textOf(command, "server_id")));
            const ListLoad<Member> loaded = co_await std::move(loading);
            Json ids = Json::array();
            for (const Member &member : loaded.items)
                ids.push_back(member.userId());
            emitLine(Json{{"event", "server_members"}, {"ok", !loaded.failed()}, {"user_ids", ids}});
        } else if (cmd == QLatin1String("enrol") || cmd == QLatin1String("restore") || cmd == QLatin1String("seal") ||
                   cmd == QLatin1String("seal_file") || cmd == QLatin1String("open") ||
                   cmd == QLatin1String("safety_number")) {
            // A name added to this condition needs its own branch in runSealed() as well: the last
            // branch there has no test of its own and takes whatever is left as safety_number.
            auto sealed = runSealed(cmd, command);
            co_await std::move(sealed);
        } else {
            emitLine(Json{{"event", "error"}, {"what", "unknown command"}});
        }
    }

    // The switch has no default, so a compiler that checks enum switches can point out a kind
    // added later. "unknown" is what such a kind would print until it gets a name here.
    static const char *stateName(crypto::ConvKeyState::Kind kind)
    {
        using Kind = crypto::ConvKeyState::Kind;
        switch (kind) {
        case Kind::ready:
            return "ready";
        case Kind::notApplicable:
            return "not_applicable";
        case Kind::noPeer:
            return "no_peer";
        case Kind::peerNotReady:
            return "peer_not_ready";
        case Kind::peerChanged:
            return "peer_changed";
        case Kind::blocked:
            return "blocked";
        }
        return "unknown";
    }
    // These names are part of the driver's protocol and independent of the enumerators; the final
    // return covers a value without a case.
    static const char *restoreName(crypto::RestoreOutcome outcome)
    {
        using O = crypto::RestoreOutcome;
        switch (outcome) {
        case O::ok:
            return "ok";
        case O::badPhrase:
            return "bad_phrase";
        case O::wrongPhrase:
            return "wrong_phrase";
        case O::noPublishedKey:
            return "no_published_key";
        case O::storageFailed:
            return "storage_failed";
        case O::disabled:
            return "disabled";
        case O::unavailable:
            return "unavailable";
        case O::noSession:
            return "no_session";
        }
        return "unknown";
    }

    // The conversation's key for `peer` (none: notes to oneself), asked for the epochs `needed`.
    QCoro::Task<crypto::ConvKeyState> prepare(QString conversation, QString peer, QSet<quint32> needed = {})
    {
        // A missing peer does two things: it marks the conversation as notes to oneself and passes
        // no peer id. Sealing leaves the epochs empty; "open" fills them with those its messages
        // were sealed under.
        crypto::PrepareOptions options;
        options.isSelf = peer.isEmpty();
        options.neededEpochs = std::move(needed);
        auto preparing = m_fx.session().e2ee().conversationKeys().prepare(
            conversation, true, false, peer.isEmpty() ? std::nullopt : std::optional<QString>(peer), options);
        co_return co_await std::move(preparing);
    }

    // The SHA-256 (hex) of a sealed file's opened bytes, through the session's attachment cache;
    // "" when it does not open.
    QCoro::Task<QString> openedFileHash(AttachmentRef ref, QString url)
    {
        // load() reports a file it cannot open by throwing, and the handler turns that into "".
        // One damaged file thus leaves the rest of the "open" answer intact.
        try {
            auto loading = m_fx.session().attachments().load(std::move(ref), std::move(url));
            const QByteArray bytes = co_await std::move(loading);
            // A file of no bytes still hashes to 64 hex digits, so "" can mean nothing but a
            // failure.
            co_return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        } catch (const std::exception &) {
            co_return QString();
        }
    }

    // Uploads the command's file and sends it with its text the way the direct-message view does:
    // uploaded sealed when the conversation's key is ready, resolved just before the send.
    QCoro::Task<> sendSealedFile(QString conversation, QString peer, Json command)
    {
        // The service may be gone after one of the waits below; the QPointer turns null then, and
        // it is tested before the send.
        QPointer<dm::DMService> service(&m_fx.session().dms());
        QFile file(textOf(command, "path"));
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const QString name = textOf(command, "file_name");
        const QString type = textOf(command, "content_type");
        dm::ConversationInfo info;
        info.id = conversation;
        info.isSelf = peer.isEmpty();
        info.knownEncrypted = true;
        // partnerId stays unset for notes to oneself, matching isSelf above; the same pair goes to
        // the send further down.
        if (!peer.isEmpty())
            info.partnerId = peer;
        auto uploading = dm::runUpload(service, info, bytes, name, type, false);
        const dm::UploadOutcome uploaded = co_await std::move(uploading);
        // The pending attachment is given the upload's outcome by storeUpload() and only then
        // resolved; in the other order there would be no upload for resolveAttachment() to find.
        auto attachment = std::make_shared<PendingAttachment>(bytes, name, type);
        dm::storeUpload(*attachment, uploaded);
        auto resolving = dm::resolveAttachment(service, info, attachment);
        const dm::AttachmentResolution resolved = co_await std::move(resolving);
        // Nothing is sent unless the service is still there, the upload gave a url and the
        // resolved attachment is sealed. An attachment that came out unsealed ends here, before
        // its message is made.
        if (!service || !uploaded.url || !resolved.attachment || !resolved.attachment->isSealed()) {
            emitLine(Json{{"event", "sealed_file"}, {"ok", false}, {"message_id", ""}});
            co_return;
        }
        dm::SendOptions options;
        options.attachment = resolved.attachment;
        options.clientMsgId = dm::newClientMsgId();
        options.isSelf = info.isSelf;
        options.knownEncrypted = true;
        auto sending = service->sendMessage(textOf(command, "content"), conversation, info.partnerId, options);
        const dm::SendOutcome outcome = co_await std::move(sending);
        // The attachment was checked above, and this checks the text: the returned message must
        // carry sealed content. A message that was accepted without it gives "ok":false together
        // with its id.
        const bool sealed = outcome.message && outcome.message->contentEnc().has_value();
        emitLine(Json{{"event", "sealed_file"},
                      {"ok", sealed},
                      {"message_id", outcome.message ? outcome.message->id() : QString()}});
    }

    QCoro::Task<> runSealed(QString cmd, Json command)
    {
        crypto::E2eeSession &e2ee = m_fx.session().e2ee();
        crypto::E2eeService &service = e2ee.service();
        const QString me = m_fx.tokens().currentUserId().value_or(QString());
        const QString conversation = textOf(command, "conversation_id");
        const QString peer = textOf(command, "peer_id");
        // Sealing posts to this path and opening reads from it.
        const QString messagesPath = QStringLiteral("/dm/conversations/") + conversation + QStringLiteral("/messages");
        // One handler serves the branches below: an exception derived from std::exception becomes
        // a single error line with the command's name in "what", so the test learns which command
        // failed but not why.
        try {
            if (cmd == QLatin1String("enrol")) {
                // The service's state is brought up to date first, and beginEnrollment() works
                // from it. When that gives nothing, the answer is a plain "ok":false without a
                // phrase.
                auto evaluating = service.evaluate();
                co_await std::move(evaluating);
                const Json *rotate = json::member(command, "rotate");
                std::optional<crypto::PendingEnrollment> pending = service.beginEnrollment();
                if (!pending) {
                    emitLine(Json{{"event", "enrolled"}, {"ok", false}});
                    co_return;
                }
                // "rotate" has to be a JSON true; in its absence a key that is already published
                // is not asked to be replaced.
                auto completing =
                    service.completeEnrollment(*pending, rotate && rotate->is_boolean() && rotate->get<bool>());
                const crypto::EnrollResult result = co_await std::move(completing);
                // The phrase is copied out before wipe(), because the answer below still needs it.
                const QString phrase = pending->phrase;
                pending->wipe();
                // Both parts are needed: the outcome alone does not prove that an identity is
                // loaded, and service.identity() is dereferenced below on the strength of this
                // flag.
                const bool ok = result.outcome == crypto::EnrollOutcome::ok && service.identity();
                emitLine(Json{{"event", "enrolled"},
                              {"ok", ok},
                              {"phrase", ok ? phrase : QString()},
                              {"identity_pub", ok ? service.identity()->publicKeyBase64() : QString()}});
            } else if (cmd == QLatin1String("restore")) {
                auto restoring = service.restore(textOf(command, "phrase"));
                const crypto::RestoreResult result = co_await std::move(restoring);
                emitLine(Json{{"event", "restored"}, {"outcome", restoreName(result.outcome)}});
            } else if (cmd == QLatin1String("seal")) {
                auto preparing = prepare(conversation, peer);
                const crypto::ConvKeyState state = co_await std::move(preparing);
                QString id;
                // The key may be read only in the ready state. In the others nothing is posted,
                // the id stays "" and "state" gives the reason.
                if (state.kind == crypto::ConvKeyState::Kind::ready) {
                    // The envelope is made with the conversation's id, the key's epoch and the
                    // sender's id, so these have to match what the reader uses. It is posted
                    // straight to the central service, without the direct-message service that
                    // seal_file goes through, and the content itself is not in the request.
                    const QString sealed = e2ee.dmCrypto().seal(std::nullopt, {}, conversation, *state.key, state.epoch,
                                                                me, textOf(command, "content"));
                    auto posting =
                        m_fx.session().api().coreApi->post(messagesPath, Json{{"content_enc", sealed}, {"enc_v", 1}});
                    const Json posted = co_await std::move(posting);
                    id = textOf(posted, "id");
                }
                emitLine(Json{{"event", "sealed"}, {"state", stateName(state.kind)}, {"message_id", id}});
            } else if (cmd == QLatin1String("seal_file")) {
                auto sending = sendSealedFile(conversation, peer, command);
                co_await std::move(sending);
            } else if (cmd == QLatin1String("open")) {
                // One request without a query, so the answer covers the page the server gives by
                // default and not necessarily the whole conversation.
                auto paging = m_fx.session().api().coreApi->get(messagesPath);
                const Json page = co_await std::move(paging);
                QList<DmMessage> messages;
                // Collects which epochs the page needs before keys are asked for. Envelopes of
                // epochs 1, 1 and 2 give {1, 2}, so one prepare() covers messages from before and
                // after a change of key.
                QSet<quint32> epochs;
                if (const Json *list = json::member(page, "messages"); list && list->is_array())
                    for (const Json &m : *list) {
                        messages.append(DmMessage::fromJson(m)); // pages come oldest first
                        if (const QString sealed = textOf(m, "content_enc"); !sealed.isEmpty()) {
                            // Caught per message: one envelope that cannot be read must not keep
                            // the others from being opened.
                            try {
                                epochs.insert(crypto::peekEpoch(sealed));
                            } catch (const std::exception &) {
                                // A damaged envelope shows as failed below.
                            }
                        }
                    }
                // Awaited for its effect, as openAll() gets nothing but the messages and takes the
                // keys from what was prepared. The returned state is not looked at; if the key did
                // not come, that shows in the "state" of each message.
                auto preparing = prepare(conversation, peer, epochs);
                co_await std::move(preparing);
                Json out = Json::array();
                const QList<DmMessage> opened = e2ee.dmCrypto().openAll(messages);
                for (const DmMessage &m : opened) {
                    Json line{{"id", m.id()},
                              {"sender_id", m.senderId()},
                              {"content", m.content()},
                              {"state", encStateName(m.encState())}};
                    // fk() marks an attachment with a file key, that is a sealed one; a message
                    // without it gets neither of the file's keys in its line.
                    if (m.attachment() && m.attachment()->fk()) {
                        // The files are loaded one at a time inside the loop, which keeps the
                        // lines in the order of the messages.
                        auto loading = openedFileHash(*m.attachment(), m.resolvedAttachmentUrl().value_or(QString()));
                        const QString hash = co_await std::move(loading);
                        line["file_sha256"] = hash;
                        line["file_name"] = m.attachment()->n();
                    }
                    out.push_back(std::move(line));
                }
                emitLine(Json{{"event", "opened"}, {"messages", out}});
            } else {
                // Our own identity may be null when no key was enrolled or restored in this
                // process; the request is still made, and the number then stays "".
                const std::shared_ptr<const crypto::Identity> mine = service.identity();
                auto asking =
                    m_fx.session().api().coreApi->get(QStringLiteral("/keys/users"), {{QStringLiteral("ids"), peer}});
                const Json keys = co_await std::move(asking);
                QString number;
                const Json *list = json::member(keys, "keys");
                // One id was asked for, so the first entry is the peer's. An empty list means that
                // the peer has no published key and gives "" as well. The emptiness test has to
                // come before front().
                if (mine && list && list->is_array() && !list->empty())
                    number = crypto::safetyNumber(
                        mine->asPeer(), me, crypto::PeerIdentity::fromBase64(textOf(list->front(), "identity_pub")),
                        peer);
                emitLine(Json{{"event", "safety_number"}, {"number", number}});
            }
        } catch (const std::exception &) {
            emitLine(Json{{"event", "error"}, {"what", cmd}});
        }
    }

    QCoro::Task<> runDm(Json command)
    {
        const QString cmd = textOf(command, "cmd");
        const QString conversation = textOf(command, "conversation_id");
        SessionContext &session = m_fx.session();
        dm::DMService &dms = session.dms();
        if (cmd == QLatin1String("dm_open")) {
            auto opening = dms.getOrCreateConversation(textOf(command, "user_id"));
            const auto opened = co_await std::move(opening);
            emitLine(Json{{"event", "dm_opened"}, {"conversation_id", opened ? opened->id() : QString()}});
        } else if (cmd == QLatin1String("dm_send")) {
            // A fresh client id for each send, so the same text sent twice makes two messages and
            // not a repeat of one. No partner is given and the conversation is not marked as
            // encrypted, in contrast to sendSealedFile().
            dm::SendOptions options;
            options.clientMsgId = dm::newClientMsgId();
            auto sending = dms.sendMessage(textOf(command, "content"), conversation, std::nullopt, options);
            const dm::SendOutcome outcome = co_await std::move(sending);
            emitLine(Json{{"event", "dm_sent"},
                          {"id", outcome.message ? outcome.message->id() : QString()},
                          {"ok", outcome.message.has_value()}});
        } else if (cmd == QLatin1String("dm_edit")) {
            const DmMessage edited = DmMessage::fromJson(Json{{"id", textOf(command, "message_id")}});
            auto editing =
                dms.editMessage(textOf(command, "content"), conversation, false, false, false, edited, std::nullopt);
            const dm::SendOutcome outcome = co_await std::move(editing);
            emitLine(Json{{"event", "dm_edited"}, {"ok", outcome.message.has_value()}});
        } else if (cmd == QLatin1String("dm_delete")) {
            auto deleting = dms.deleteMessage(conversation, textOf(command, "message_id"));
            const bool ok = co_await std::move(deleting);
            emitLine(Json{{"event", "dm_deleted"}, {"ok", ok}});
        } else if (cmd == QLatin1String("dm_react")) {
            auto toggling = dms.toggleReaction(conversation, textOf(command, "emoji"), textOf(command, "message_id"));
            const auto list = co_await std::move(toggling);
            // -1 for a toggle that failed, as in "react"; 0 is a list that became empty.
            emitLine(Json{{"event", "dm_reacted"}, {"count", list ? qint64(list->size()) : qint64(-1)}});
        } else if (cmd == QLatin1String("dm_typing")) {
            dms.sendTypingIndicator(conversation);
            emitLine(Json{{"event", "dm_typed"}});
        } else if (cmd == QLatin1String("dm_call")) {
            // An empty call_id means that the join failed; there is no separate "ok" in this
            // answer.
            auto joining = session.dmCalls().join(conversation);
            const auto joined = co_await std::move(joining);
            emitLine(Json{{"event", "dm_called"}, {"call_id", joined ? joined->call.id : QString()}});
        } else if (cmd == QLatin1String("dm_decline")) {
            // The outcome is not read: "dm_declined" says that the request has ended, and the
            // other side's view of it comes as a call_state frame.
            auto declining = session.dmCalls().decline(conversation);
            co_await std::move(declining);
            emitLine(Json{{"event", "dm_declined"}});
        } else if (cmd == QLatin1String("dm_leave_call")) {
            auto leaving = session.dmCalls().leave(conversation);
            co_await std::move(leaving);
            emitLine(Json{{"event", "dm_left"}});
        } else {
            emitLine(Json{{"event", "error"}, {"what", "unknown command"}});
        }
    }

#ifdef VEBRIN_MEDIA_NATIVE
    QCoro::Task<> runMedia(QString cmd, Json command)
    {
        if (cmd == QLatin1String("media_join")) {
            // The media and voice commands exclude each other. Neither member is reset during a
            // run, so whichever is made first decides for the rest of the process, even after
            // media_leave or voice_disconnect.
            if (m_voice) {
                emitLine(Json{{"event", "media_error"}, {"status", 0}, { "what", "the voice commands are in use" }});
                co_return;
            }
            // Made on the first join and kept. The wiring sits inside the same test because a
            // second wireMedia() would print each event twice and start a second report.
            if (!m_media) {
                m_media = std::make_unique<e2e::MediaMember>(m_fx.app().media(), m_fx.app().timers());
                wireMedia();
            }
            // Channel "42" becomes the room "channel_42".
            const QString room = QStringLiteral("channel_") + textOf(command, "channel_id");
            Caught<Json> asked;
            // The presence of "token" decides. The given grant is put in the same shape as the
            // service's reply, so the code below needs no second path.
            if (json::member(command, "token")) { // a grant the test holds (a call's)
                asked.value = Json{{"url", textOf(command, "url").toStdString()},
                                   { "token",
                                     textOf(command, "token").toStdString() }};
            } else {
                auto client = m_fx.session().api().clientFor(m_community);
                // Runs through caught(), so a refusal comes back as a value and can be answered
                // with the service's status and detail.
                auto asking = caught(client->post(QStringLiteral("/livekit/token"),
                                                  Json{{"room", room},
                                                       { "username",
                                                         m_fx.tokens().currentUserId().value_or(QString()) }}));
                asked = co_await std::move(asking);
            }
            if (asked.error) {
                const RequestFailure failure = describeFailure(asked.error);
                emitLine(Json{{"event", "media_error"}, {"status", failure.status}, { "what", failure.detail }});
                co_return;
            }
            // Both are optional: without a number the microphone's tone is 440 Hz, and without a
            // JSON true there is no camera.
            const Json *hz = json::member(command, "tone_hz");
            const Json *camera = json::member(command, "camera");
            // The tone looked for in a share's sound, against our own.
            if (const Json *shareHz = json::member(command, "share_tone_hz"); shareHz && shareHz->is_number())
                m_shareToneHz = shareHz->get<double>();
            // Set on each join, to 440 if none is named, so it follows our own tone. The share
            // tone above changes only when the command gives one and otherwise keeps its last
            // value.
            m_shareOtherHz = hz && hz->is_number() ? hz->get<double>() : 440;
            auto joining = m_media->join(QUrl(textOf(*asked.value, "url")), textOf(*asked.value, "token"),
                                         hz && hz->is_number() ? hz->get<int>() : 440,
                                         camera && camera->is_boolean() && camera->get<bool>());
            // An empty text means success, and nothing is printed for it here: the "connected"
            // line comes from the room's own signal in wireMedia().
            const QString why = co_await std::move(joining);
            if (!why.isEmpty())
                emitLine(Json{{"event", "media_error"}, {"status", 0}, { "what", why }});
        } else if (!m_media) {
            // Everything below uses the member, which media_join makes; after media_leave it still
            // exists, so this answer is for a process that has not joined at all.
            emitLine(Json{{"event", "error"}, { "what", "not in a media room" }});
        } else if (cmd == QLatin1String("media_mute")) {
            const Json *muted = json::member(command, "muted");
            // Mutes unless "muted" is a JSON false, so a command without the key mutes. The answer
            // carries the value that was used.
            const bool on = !muted || !muted->is_boolean() || muted->get<bool>();
            m_media->setMuted(on);
            emitLine(Json{{"event", "media_muted"}, { "muted", on }});
        } else if (cmd == QLatin1String("media_data")) {
            const bool ok = m_media->sendData(textOf(command, "topic"), textOf(command, "payload"));
            emitLine(Json{{"event", "media_data_sent"}, { "ok", ok }});
        } else if (cmd == QLatin1String("media_share")) {
            const Json *on = json::member(command, "on");
            // Only an explicit false stops the share; a missing "on" starts one.
            if (on && on->is_boolean() && !on->get<bool>()) {
                m_media->stopShare();
                emitLine(Json{{"event", "media_shared"}, {"ok", true}, { "what", "stopped" }});
                co_return;
            }
            // A key that is missing or not a number takes the default. A fraction is cut to an
            // integer, so 29.97 becomes 29.
            const auto number = [&](const char *key, int fallback) {
                const Json *v = json::member(command, key);
                return v && v->is_number() ? v->get<int>() : fallback;
            };
            auto sharing = m_media->startShare(number("width", 1280), number("height", 720), number("fps", 15),
                                               number("kbps", 1500));
            const QString why = co_await std::move(sharing);
            // As with the join, startShare() gives the reason for a failure, and an empty one
            // means that the share is up.
            emitLine(Json{{"event", "media_shared"}, {"ok", why.isEmpty()}, { "what", why }});
        } else if (cmd == QLatin1String("media_watch")) {
            // The callback captures nothing, so it does not matter how long the member keeps it.
            m_media->watchShares([](const QString &topic, const QString &payload) {
                emitLine(Json{{"event", "media_viewer_sent"}, {"topic", topic}, { "payload", payload }});
            });
            emitLine(Json{{ "event", "media_watching" }});
        } else if (cmd == QLatin1String("media_leave")) {
            // Leaves the room but keeps the member and its wiring for a later join. The report
            // goes on ticking and prints no media_heard lines while the room is disconnected.
            m_media->leave();
            emitLine(Json{{ "event", "media_left" }});
        } else {
            emitLine(Json{{"event", "error"}, { "what", "unknown command" }});
        }
    }

    // Turns the room's signals into event lines and starts the report. It relies on the member
    // keeping the same Room object, since the connections are made once and have to serve later
    // joins too.
    void wireMedia()
    {
        using media::room::Room;
        Room &room = m_media->room();
        // Captured by value below, because this local is gone when the signals fire. The default
        // gives each media_state line a "reason", empty except for the failed connection.
        const auto state = [](const char *name, const QString &reason = QString()) {
            emitLine(Json{{"event", "media_state"}, {"state", name}, { "reason", reason }});
        };
        connect(&room, &Room::connected, this, [state] { state("connected"); });
        connect(&room, &Room::reconnecting, this, [state] { state("reconnecting"); });
        connect(&room, &Room::reconnected, this, [state] { state("reconnected"); });
        connect(&room, &Room::participantRemoved, this, [state] { state("kicked"); });
        connect(&room, &Room::duplicateIdentity, this, [state] { state("duplicate"); });
        connect(&room, &Room::roomDeleted, this, [state] { state("deleted"); });
        connect(&room, &Room::signalingConnectionFailure, this, [state](const QString &why) { state("failed", why); });
        // There is no HTTP reply behind this failure, so the status is 0, as for a join that
        // failed inside the media stack.
        connect(&room, &Room::publishFailed, this, [](const QString &why) {
            emitLine(Json{{"event", "media_error"}, {"status", 0}, { "what", why }});
        });
        connect(&room, &Room::activeSpeakersChanged, this, [](const QStringList &speakers) {
            Json list = Json::array();
            for (const QString &s : speakers)
                list.push_back(s.toStdString());
            emitLine(Json{{"event", "media_talking"}, { "speakers", list }});
        });
        connect(
            &room, &Room::dataReceived, this, [](const QString &topic, const QString &payload, const QString &sender) {
                emitLine(Json{{"event", "media_data"}, {"topic", topic}, {"payload", payload}, { "sender", sender }});
            });
        reportMedia();
    }

    // What this member hears and sees of the others, once a second.
    void reportMedia()
    {
        // The timer runs once and its callback starts the next one at the end, so two reports
        // cannot overlap; a slow one just delays the next. The handle is kept in m_mediaReport,
        // and the next start replaces it.
        m_mediaReport = m_fx.app().timers().start(this, std::chrono::milliseconds(1000), [this] {
            // Skipped while disconnected, which is also the state before a join has succeeded, so
            // no one is reported as silent when there is no room.
            if (m_media && m_media->room().state() != media::room::Room::State::Disconnected)
                for (const QString &identity : m_media->remoteIdentities()) {
                    // The window equals the timer's period, so one line follows on from the last
                    // with hardly a gap or an overlap.
                    const e2e::MediaMember::Heard heard = m_media->heard(identity, 1000);
                    emitLine(Json{{"event", "media_heard"},
                                  {"identity", identity},
                                  {"hz", heard.hz},
                                  {"rms", heard.rms},
                                  {"silent", heard.silentFraction},
                                  { "played",
                                    heard.played }});
                    const double fps = m_media->fps(identity, 1000);
                    // 0 means that no frames came in the last second, so a member without a camera
                    // has a media_heard line and no media_video line.
                    if (fps > 0)
                        emitLine(Json{{"event", "media_video"}, {"identity", identity}, { "fps", fps }});
                }
            // Done at each tick whatever the room's state. The sampling comes before the loop
            // below so that share() can take this second into account.
            if (m_media) {
                m_media->announceShare();
                m_media->sampleShares();
            }
            if (m_media)
                for (const QString &identity : m_media->sharers()) {
                    // Over 2 s: a frame rate read to a tenth of a frame, and enough sound for the tones.
                    const e2e::MediaMember::ShareSeen seen =
                        m_media->share(identity, 2000, m_shareToneHz, m_shareOtherHz);
                    // The window is twice the timer's period, so successive lines share half of
                    // their time: a change in the share shows in part in the first line after it
                    // and in full in the second.
                    emitLine(Json{{"event", "media_share"},
                                  {"identity", identity},
                                  {"width", seen.size.width()},
                                  {"height", seen.size.height()},
                                  {"fps", seen.fps},
                                  {"distinct", seen.distinctFrames},
                                  {"tone_db", seen.toneDb},
                                  {"other_db", seen.otherDb},
                                  { "played",
                                    seen.played }});
                }
            // Has to stay the last step and outside the conditions, or a single tick without a
            // room would end the reports for good.
            reportMedia();
        });
    }
    // The voice engine's commands (voice_member.cpp); the member is made on the first.
    QCoro::Task<> runVoice(QString cmd, Json command)
    {
        // The other half of the rule in runMedia(): once a media member exists, the engine is not
        // made.
        if (m_media) {
            emitLine(Json{{"event", "error"}, { "what", "the media room commands are in use" }});
            co_return;
        }
        // One engine for the process, made by the first command that gets here, whichever it is.
        // The member answers through emitLine() like the rest of the driver.
        if (!m_voice)
            m_voice = std::make_unique<e2e::VoiceMember>(m_fx.session(), [](const Json &event) { emitLine(event); });
        auto running = m_voice->command(std::move(cmd), std::move(command));
        co_await std::move(running);
    }
    // The session's soundboard (soundboard_member.h).
    QCoro::Task<> runSoundboard(Json command)
    {
        // m_voice.get() is null when no voice command has run, so runSoundboardCommand() is called
        // with or without an engine.
        auto running = e2e::runSoundboardCommand(m_fx.session(), m_voice.get(), std::move(command),
                                                 [](const Json &event) { emitLine(event); });
        co_await std::move(running);
    }
    // A game beside the voice engine's room (activity_member.h); made on the first command.
    QCoro::Task<> runActivity(QString cmd, Json command)
    {
        // The game lives on the voice engine, so some voice command has to come first. The member
        // keeps a reference to the engine, which holds because m_voice is not replaced during a
        // run.
        if (!m_voice) {
            emitLine(Json{{"event", "error"}, {"what", "no voice engine: connect first"}});
            co_return;
        }
        if (!m_activity)
            m_activity = std::make_unique<e2e::ActivityMember>(m_fx.session(), m_voice->engine(),
                                                               [](const Json &event) { emitLine(event); });
        auto running = m_activity->command(std::move(cmd), std::move(command));
        co_await std::move(running);
    }
#else
    // The four functions here have the signatures of the ones above, so run() needs no conditional
    // code of its own. The co_return is needed: it makes the body a coroutine, without which it
    // would have to return a task itself.
    QCoro::Task<> runSoundboard(Json)
    {
        emitLine(Json{{"event", "error"}, {"what", "built without the media plug-in's native half"}});
        co_return;
    }
    QCoro::Task<> runActivity(QString, Json)
    {
        emitLine(Json{{"event", "error"}, {"what", "built without the media plug-in's native half"}});
        co_return;
    }
    QCoro::Task<> runVoice(QString, Json)
    {
        emitLine(Json{{"event", "error"}, {"what", "built without the media plug-in's native half"}});
        co_return;
    }
    QCoro::Task<> runMedia(QString, Json)
    {
        // Answers with the same event as a failed join, so a test waiting for media_state or
        // media_error is not left waiting.
        emitLine(
            Json{{"event", "media_error"}, {"status", 0}, {"what", "built without the media plug-in's native half"}});
        co_return;
    }
#endif

    // Signs in at the command's central service; false (and an error line) when refused.
    QCoro::Task<bool> logIn(Json command)
    {
        // The order matters from here to the end: the settings, then the token store, then the
        // session's clients, and the login last. Whatever the clients read while they are built is
        // then already the command's.
        QHash<QString, QString> env{{QStringLiteral("CORE_SERVER_URL"), textOf(command, "core_url")}};
        // Only a JSON true turns sealed messages on; without it the variable is absent, not set to
        // a false value.
        if (const Json *e2ee = json::member(command, "e2ee"); e2ee && e2ee->is_boolean() && e2ee->get<bool>())
            env.insert(QStringLiteral("E2EE_ENABLED"), QStringLiteral("TRUE"));
        EnvFile::setForTesting(env);
        m_fx.tokens().init(textOf(command, "core_url"));
        co_await ApiConfig::initApiClients(m_fx.app());
        // A client for this one request, aimed at the command's central service.
        auto client = std::make_shared<ApiClient>(testsupport::app().tokens(), textOf(command, "core_url"));
        Json reply;
        try {
            auto login = client->post(QStringLiteral("/auth/login"), Json{{"email", textOf(command, "email")},
                                                                          {"password", textOf(command, "password")}});
            reply = co_await std::move(login);
        } catch (...) {
            // A wrong password and a server that cannot be reached both end here with the same
            // text. The caller prints nothing more, so a failed sign-in gives one error line and
            // no "ready".
            emitLine(Json{{"event", "error"}, {"what", "sign-in refused"}});
            co_return false;
        }
        // The "ready" lines read the user's id from this store, so they have to come after it.
        co_await m_fx.tokens().setTokens(textOf(reply, "access_token"), textOf(reply, "refresh_token"));
        co_return true;
    }

    QCoro::Task<> dmSignIn(Json command)
    {
        auto signingIn = logIn(command);
        const bool signedIn = co_await std::move(signingIn);
        if (!signedIn)
            co_return;
        // Holds its own share of the socket, so it stays alive over the wait below even if the
        // session lets go of it.
        const std::shared_ptr<WsClient> ws = m_fx.session().api().coreWs;
        if (!ws) {
            emitLine(Json{{"event", "error"}, {"what", "no core socket"}});
            co_return;
        }
        // The listeners are in place before the socket is joined, so a frame that comes right
        // after the acceptance is heard. The lambda copies a pointer to a string literal, which
        // lives as long as the program.
        for (const char *type : {"new_message", "dm_message_updated", "message_deleted", "reaction_added",
                                 "reaction_removed", "typing", "call_state"})
            m_dmListeners.push_back(ws->on(QString::fromLatin1(type)).listen(this, [type](const Json &frame) {
                emitLine(Json{{"event", "dm_heard"}, {"type", type}, {"frame", frame}});
            }));
        // "ready" has to wait for this: until the service has accepted the socket, frames meant
        // for this user would not reach it.
        co_await testsupport::joinCoreSocket(ws);
        emitLine(Json{{"event", "ready"}, {"user_id", m_fx.tokens().currentUserId().value_or(QString())}});
    }

    QCoro::Task<> signIn(Json command)
    {
        auto signingIn = logIn(command);
        const bool signedIn = co_await std::move(signingIn);
        if (!signedIn)
            co_return;
        // "ready" promises that the service hears this client: only a socket it has accepted gets
        // the channel's events.
        const QString community = textOf(command, "community_url");
        // The way in for sealed direct messages, which need no channel. m_channel and m_community
        // are left as they were, and no community socket is joined.
        if (community.isEmpty()) {
            emitLine(Json{{"event", "ready"}, {"user_id", m_fx.tokens().currentUserId().value_or(QString())}});
            co_return;
        }
        co_await testsupport::joinCommunitySocket(m_fx.session(), community);
        // Comes after the join, so that the watch is given the socket the session uses for this
        // community.
        watch().listen(m_fx.session().api().communityWs);
        // The subscription goes into m_coreListeners although it is on the community socket; the
        // vector holds those of both.
        if (const std::shared_ptr<WsClient> ws = m_fx.session().api().communityWs)
            m_coreListeners.push_back(ws->on(QStringLiteral("pet_trick")).listen(this, [](const Json &frame) {
                emitLine(Json{{"event", "pet_trick_heard"},
                              {"trick", textOf(frame, "trick")},
                              {"visit", textOf(frame, "visit")},
                              {"by", textOf(frame, "by")}});
            }));
        // A profile's change reaches the members of its servers on the central socket (heard when
        // the sign-in asks for "core_events").
        const Json *coreEvents = json::member(command, "core_events");
        const std::shared_ptr<WsClient> core = m_fx.session().api().coreWs;
        // Without "core_events" the central socket is not joined here, so a profile's change goes
        // unheard in that sign-in.
        if (coreEvents && coreEvents->is_boolean() && coreEvents->get<bool>() && core) {
            // "scope":"core" sets these apart from the member_updated lines that the member watch
            // prints for the community socket.
            m_coreListeners.push_back(core->on(QStringLiteral("member_updated")).listen(this, [](const Json &frame) {
                emitLine(Json{{"event", "member_updated"}, {"scope", "core"}, {"user_id", textOf(frame, "user_id")}});
            }));
            co_await testsupport::joinCoreSocket(core);
        }
        // Has to be set before the subscriptions below, which are made for m_channel.
        m_channel = textOf(command, "channel_id");
        // Names the community by its address alone; a server id comes with it only after a join
        // that has a community_url.
        m_community = CommunityTarget::atUrl(community);
        SessionContext &session = m_fx.session();
        // The three subscriptions all name this channel, so messages of another channel, sent with
        // their own channel_id, are not what they ask for. The last handler of the set is left
        // empty.
        m_subscriptions.push_back(session.messages().subscribeToMessages(
            this, m_channel, [](const Json &m) { emitLine(heardMessage("new_message", m)); },
            MessageHandlers{[](const Json &m) { emitLine(heardMessage("message_updated", m)); },
                            [](const QString &id, const QString &) {
                                emitLine(Json{{"event", "message_deleted"}, {"message_id", id}});
                            },
                            {}}));
        // Keeps the user's id alone out of the frame, enough to tell who is typing.
        m_subscriptions.push_back(session.messages().subscribeToTyping(this, m_channel, [](const Json &frame) {
            emitLine(Json{{"event", "typing"}, {"user_id", textOf(frame, "user_id")}});
        }));
        m_subscriptions.push_back(session.messageActions().subscribeToReactions(
            this, m_channel, [](const QString &id, const QList<Json> &reactions) {
                // The list is copied into a JSON array as it was handed over, without counting or
                // sorting.
                Json list = Json::array();
                for (const Json &r : reactions)
                    list.push_back(r);
                emitLine(Json{{"event", "reactions"}, {"message_id", id}, {"reactions", list}});
            }));
        // Printed last, once the subscriptions exist, so a test may let another client post as
        // soon as it reads this line.
        emitLine(Json{{"event", "ready"}, {"user_id", m_fx.tokens().currentUserId().value_or(QString())}});
    }

    // Made on first use: what the community socket says of members, and the own moderation.
    e2e::MemberWatch &watch()
    {
        // Making the watch does not make it listen; signIn() and join call listen() for that. It
        // then stays the same one, so a join can turn it to another socket.
        if (!m_watch)
            m_watch = std::make_unique<e2e::MemberWatch>(m_fx.session(), [](const Json &event) { emitLine(event); });
        return *m_watch;
    }

    // Not owned. It holds the session the members below work on, so it has to outlive this object.
    testsupport::SessionFixture &m_fx;
    std::unique_ptr<e2e::MemberWatch> m_watch;
    QNetworkAccessManager *m_pictures = nullptr; // avatars, fetched without the session's token
    // Subscriptions of the community socket's pet_trick and the central socket's member_updated,
    // kept here because listening lasts as long as they do.
    std::vector<reactive::Subscription> m_coreListeners;
    // The default for send, and the channel that upload, poll and typing use; set by sign_in and
    // by a join with a community_url.
    QString m_channel;
    CommunityTarget m_community; // the server of the channel
    // The message, typing and reaction subscriptions on the channel of the sign-in.
    std::vector<std::unique_ptr<CompositeStreamSubscription>> m_subscriptions;
    std::vector<reactive::Subscription> m_dmListeners;
#ifdef VEBRIN_MEDIA_NATIVE
    std::unique_ptr<e2e::MediaMember> m_media;
    // The pending tick of reportMedia(), replaced each time the report starts again.
    std::shared_ptr<TimerHandle> m_mediaReport;
    // The two tones measured in a share's sound; these values hold until a media_join sets others.
    double m_shareToneHz = 660;
    double m_shareOtherHz = 440;
    // At most one of this and m_media exists, as runMedia() and runVoice() each refuse once the
    // other is made.
    std::unique_ptr<e2e::VoiceMember> m_voice;
    // Declared after m_voice and so destroyed before it, while the engine it refers to is still
    // there.
    std::unique_ptr<e2e::ActivityMember> m_activity; // on m_voice's engine
#endif
};

} // namespace

// Feeds standard input to the driver from the event loop, then takes things down in a set order:
// the driver, the calls of the media half, the fixture, and last the application object.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Both are held by pointer so that they can be destroyed by hand further down, at a chosen
    // moment and while the application still exists.
    auto fx = std::make_unique<testsupport::SessionFixture>();
    auto driver = std::make_unique<Driver>(*fx);
    // Keeps what has been read beyond the last full line, since a read can end in the middle of a
    // command.
    QByteArray pending;
    // Lets the event loop watch the input, so waiting for a command does not hold up sockets,
    // timers and running coroutines.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // The driver is the connection's context: once it is destroyed below, the connection is gone,
    // and events handled during the teardown cannot reach it. The locals captured by reference
    // live until main() returns.
    QObject::connect(&input, &QSocketNotifier::activated, driver.get(), [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // 0 is the end of the input and a negative value an error; both end the program. The
        // notifier is switched off because an input at its end stays readable and would fire again
        // and again. A last command without its newline is not run.
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::exit(0); // the test closed our input
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        // One read can bring several commands or part of one. From {"cmd":"typing"}, a newline and
        // {"cmd" the first is run and the remaining {"cmd" waits for the next read.
        while ((end = pending.indexOf('\n')) >= 0) {
            // Trimming also drops a carriage return before the newline; a line left empty is
            // passed over without an error.
            const QByteArray line = pending.left(end).trimmed();
            // Takes the newline along with the line, so the next search starts at the following
            // command.
            pending.remove(0, end + 1);
            if (!line.isEmpty())
                driver->onLine(line);
        }
    });
    const int code = app.exec();
    // The driver goes first: its subscriptions and members use the fixture's session, and
    // destroying the members is what makes the closing calls waited for below.
    driver.reset();
    // Leaving a room closes its connections through the media half: their answers come before
    // the half goes, or the calls waiting for them would never end.
    QElapsedTimer closing;
    closing.start();
    // Gives up after 5 s, so a call that gets no answer cannot keep the process from ending. The
    // 50 ms limit on a pass lets both conditions be tested again even when events keep coming.
    while (fx->app().media().pendingCalls() > 0 && closing.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The session goes before the drain, so that work it leaves underway can come to its end while
    // the application object is still there to run events.
    fx.reset();
    testsupport::drainUnderwayWork();
    return code;
}
