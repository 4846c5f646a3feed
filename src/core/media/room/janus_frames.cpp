/*
 * Translates between Janus JSON and plain structs in both directions, keeping no connection state:
 * callers pass in the session, handle and grant. Incoming frames are read leniently, so an absent
 * or mistyped field becomes zero or empty and the rest of the frame is still used. The grant read
 * from a token supplies the room, feed and server token that the join requests carry. The request
 * builders set no transaction, which is left to the sender. Data channel messages have their own
 * writer and reader, which share one size limit.
 */
#include "core/media/room/janus_frames.h"

#include <algorithm>

namespace media::room {

namespace {

// Accepts unsigned integers only. Absent, negative, fractional or textual ids give 0, which stands
// for "no id" throughout this code.
quint64 idOf(const Json &object, std::string_view key)
{
    const Json *value = json::member(object, key);
    return value && value->is_number_unsigned() ? value->get<quint64>() : 0;
}

QString textOf(const Json &object, std::string_view key)
{
    const Json *value = json::member(object, key);
    return value ? json::text(*value).value_or(QString()) : QString();
}

// Gives 0 for an absent or non-integer value, so 0 reads as "no code".
int codeOf(const Json &object, std::string_view key)
{
    const Json *value = json::member(object, key);
    return value && value->is_number_integer() ? int(value->get<qint64>()) : 0;
}

// The match is exact and case-sensitive; a name outside the table gives Unknown, and the frame's
// other fields are still read.
Frame::Kind kindOf(const QString &kind)
{
    using K = Frame::Kind;
    static const QList<std::pair<QLatin1String, K>> kinds = {
        {QLatin1String("success"), K::Success},   {QLatin1String("error"), K::Error},
        {QLatin1String("ack"), K::Ack},           {QLatin1String("event"), K::Event},
        {QLatin1String("webrtcup"), K::WebrtcUp}, {QLatin1String("media"), K::Media},
        {QLatin1String("hangup"), K::Hangup},     {QLatin1String("detached"), K::Detached},
        {QLatin1String("timeout"), K::Timeout},   {QLatin1String("server_info"), K::ServerInfo},
        {QLatin1String("trickle"), K::Trickle}};
    for (const auto &[name, value] : kinds)
        if (kind == name)
            return value;
    return K::Unknown;
}

// The envelope shared by requests to the plug-in: the body is the plug-in's part, while the
// session and handle ids around it route the message.
Json handleMessage(quint64 session, quint64 handle, Json body)
{
    return Json{{"janus", "message"}, {"session_id", session}, {"handle_id", handle}, {"body", std::move(body)}};
}

Json jsepJson(const Jsep &jsep)
{
    return Json{{"type", jsep.type.toStdString()}, {"sdp", jsep.sdp.toStdString()}};
}

} // namespace

std::optional<Grant> readGrant(const QString &token)
{
    // A token must have exactly three dot-separated parts. The claims are base64url JSON in the
    // middle one; the other two are counted but not read.
    const QList<QString> parts = token.split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    const auto claims = json::parse(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding));
    if (!claims || !claims->is_object())
        return std::nullopt;
    Grant grant;
    grant.identity = textOf(*claims, "sub");
    grant.name = textOf(*claims, "name");
    grant.room = textOf(*claims, "room");
    grant.roomId = idOf(*claims, "room_id");
    grant.feed = idOf(*claims, "feed");
    grant.serverToken = textOf(*claims, "janus");
    // Without an integer "exp" the grant keeps its default expiry; "publish" likewise needs a real
    // boolean to change its default.
    if (const Json *exp = json::member(*claims, "exp"); exp && exp->is_number_integer())
        grant.expiresSecs = exp->get<qint64>();
    if (const Json *grants = json::member(*claims, "grants"))
        if (const Json *publish = json::member(*grants, "publish"); publish && publish->is_boolean())
            grant.publish = publish->get<bool>();
    grant.shareFeed = idOf(*claims, "share_feed");
    // Identity, room id, feed and server token are required; name, room text and expiry may be
    // missing. The share feed must differ from the main one: with feed 7, a share feed of 7 is
    // refused, while an absent one reads as 0 and passes.
    if (grant.identity.isEmpty() || !grant.roomId || !grant.feed || grant.serverToken.isEmpty() ||
        grant.shareFeed == grant.feed)
        return std::nullopt;
    return grant;
}

// Derives the grant for the second feed: feed 7 with share feed 9 becomes feed 9 marked as a
// share. Identity, room and token stay the same. There is none without a share feed, and a share
// grant cannot produce another.
std::optional<Grant> Grant::asShare() const
{
    if (!shareFeed || share)
        return std::nullopt;
    Grant out = *this;
    out.feed = shareFeed;
    out.share = true;
    return out;
}

QString shareDisplay(const QString &identity)
{
    return QString::fromLatin1(kShareDisplayPrefix) + identity;
}

std::optional<QString> shareOwner(const QString &display)
{
    const QLatin1String prefix(kShareDisplayPrefix);
    // The bare prefix names nobody, so it is treated like a display without the prefix. Otherwise
    // this undoes shareDisplay.
    if (!display.startsWith(prefix) || display.size() == prefix.size())
        return std::nullopt;
    return display.mid(prefix.size());
}

// Fills the frame in two stages: the general Janus fields first, then those under "plugindata". A
// frame without plug-in data returns after the first stage with what it has; text that is no JSON
// object gives a default frame.
Frame readFrame(const QByteArray &text)
{
    Frame frame;
    const auto parsed = json::parse(text);
    if (!parsed || !parsed->is_object())
        return frame;
    const Json &m = *parsed;
    // Must be known before the candidate is looked at, which counts in trickle frames only.
    frame.kind = kindOf(textOf(m, "janus"));
    frame.transaction = textOf(m, "transaction");
    frame.session = idOf(m, "session_id");
    frame.sender = idOf(m, "sender");
    if (const Json *data = json::member(m, "data"))
        frame.dataId = idOf(*data, "id");
    if (const Json *error = json::member(m, "error")) {
        frame.errorCode = codeOf(*error, "code");
        // Texts from the server are cut to a fixed length before they are kept.
        frame.errorReason = textOf(*error, "reason").left(512);
    }
    frame.reason = textOf(m, "reason").left(256);
    if (const Json *jsep = json::member(m, "jsep")) {
        const QString type = textOf(*jsep, "type");
        const QString sdp = textOf(*jsep, "sdp");
        // Any other type, or an empty description, leaves jsep unset, so code that finds one can
        // rely on both fields.
        if ((type == u"offer" || type == u"answer") && !sdp.isEmpty())
            frame.jsep = Jsep{type, sdp};
    }
    if (const Json *candidate = json::member(m, "candidate"); candidate && frame.kind == Frame::Kind::Trickle) {
        // A candidate or mid longer than any real one is dropped whole: a cut one is no candidate.
        const QString line = textOf(*candidate, "candidate");
        const QString mid = textOf(*candidate, "sdpMid");
        // Either both strings fit and all three candidate fields are set, or none is. A candidate
        // object without text, such as a completed marker, gives an empty line.
        if (line.size() <= kMaxCandidateChars && mid.size() <= kMaxCandidateMidChars) {
            frame.candidate = line;
            frame.candidateMid = mid;
            // A missing index becomes 0, and 300 becomes 255.
            frame.candidateMLine = std::clamp(codeOf(*candidate, "sdpMLineIndex"), 0, 255);
        }
    }
    const Json *plugin = json::member(m, "plugindata");
    const Json *data = plugin ? json::member(*plugin, "data") : nullptr;
    if (!data || !data->is_object())
        return frame;
    frame.videoroom = textOf(*data, "videoroom");
    frame.pluginErrorCode = codeOf(*data, "error_code");
    // The general error set above wins; the plug-in's text fills in only when there is none and
    // its code is not 0.
    if (frame.pluginErrorCode && frame.errorReason.isEmpty())
        frame.errorReason = textOf(*data, "error").left(512);
    frame.id = idOf(*data, "id");
    frame.privateId = idOf(*data, "private_id");
    // An entry without a usable id is skipped, and the others are still read.
    for (const Json &item : json::leading(*data, "publishers", kMaxPublishers))
        if (const quint64 feed = idOf(item, "id")) {
            // The mids start out unset, meaning the server listed no streams. That differs from an
            // empty list, which means streams were listed but none is usable.
            Publisher publisher{feed, textOf(item, "display").left(256), std::nullopt};
            if (const Json *streams = json::member(item, "streams"); streams && streams->is_array()) {
                QStringList mids;
                for (const Json &stream : json::leading(item, "streams", kMaxStreams)) {
                    const Json *disabled = json::member(stream, "disabled");
                    const QString mid = textOf(stream, "mid").left(32);
                    // Only a boolean true disables a stream. Mid "0" plus a disabled mid "1" gives
                    // a list with just "0".
                    if (!mid.isEmpty() && !(disabled && disabled->is_boolean() && disabled->get<bool>()))
                        mids << mid;
                }
                publisher.mids = mids;
            }
            frame.publishers.append(publisher);
        }
    if (const Json *joining = json::member(*data, "joining"))
        if (const quint64 feed = idOf(*joining, "id"))
            frame.joining = Publisher{feed, textOf(*joining, "display").left(256)};
    // These fields hold a feed id when another member is concerned, but can also carry the text
    // "ok", which idOf turns into 0.
    frame.leaving = idOf(*data, "leaving");
    frame.unpublished = idOf(*data, "unpublished");
    frame.kickedFeed = idOf(*data, "kicked");
    // Leaving "ok" with reason "kicked" concerns our own handle, so frame.leaving is 0 and this is
    // true. Leaving 42 gives the id 42 and false here.
    frame.weWereKicked = textOf(*data, "leaving") == u"ok" && textOf(*data, "reason") == u"kicked";
    frame.configured = textOf(*data, "configured") == u"ok";
    frame.started = textOf(*data, "started") == u"ok";
    return frame;
}

Json createSession()
{
    return Json{{"janus", "create"}};
}

Json attachVideoRoom(quint64 session)
{
    return Json{{"janus", "attach"}, {"session_id", session}, {"plugin", kVideoRoomPlugin}};
}

// A share joins under the prefixed display, from which shareOwner recovers the identity on the
// receiving side; a main feed shows the plain identity.
Json joinAsPublisher(quint64 session, quint64 handle, const Grant &grant)
{
    return handleMessage(session, handle,
                         Json{{"request", "join"},
                              {"ptype", "publisher"},
                              {"room", grant.roomId},
                              {"id", grant.feed},
                              {"display", (grant.share ? shareDisplay(grant.identity) : grant.identity).toStdString()},
                              {"token", grant.serverToken.toStdString()}});
}

Json publish(quint64 session, quint64 handle, const Jsep &offer, bool audio, bool video)
{
    Json message = handleMessage(session, handle,
                                 Json{{"request", "configure"}, {"audio", audio}, {"video", video}, {"data", true}});
    // The session description sits beside the body, at the top level of the message, not inside
    // it.
    message["jsep"] = jsepJson(offer);
    return message;
}

Json joinAsSubscriber(quint64 session, quint64 handle, const Grant &grant, quint64 feed, quint64 privateId)
{
    Json body{{"request", "join"},
              {"ptype", "subscriber"},
              {"room", grant.roomId},
              {"streams", Json::array({Json{{"feed", feed}}})},
              {"token", grant.serverToken.toStdString()}};
    // 0 means no private id is known, and the key is then left out instead of being sent as 0.
    if (privateId)
        body["private_id"] = privateId;
    return handleMessage(session, handle, body);
}

Json startSubscriber(quint64 session, quint64 handle, const Jsep &answer)
{
    Json message = handleMessage(session, handle, Json{{"request", "start"}});
    message["jsep"] = jsepJson(answer);
    return message;
}

Json updateSubscriber(quint64 session, quint64 handle, quint64 feed, const QStringList &subscribe,
                      const QStringList &unsubscribe)
{
    Json body{{"request", "update"}};
    // Makes one entry per mid: feed 7 with mids "0" and "1" gives two objects, both naming feed 7.
    const auto streams = [feed](const QStringList &mids) {
        Json list = Json::array();
        for (const QString &mid : mids)
            list.push_back(Json{{"feed", feed}, {"mid", mid.toStdString()}});
        return list;
    };
    // An empty list leaves its key out, so a request that only adds or only removes streams
    // carries one list.
    if (!subscribe.isEmpty())
        body["subscribe"] = streams(subscribe);
    if (!unsubscribe.isEmpty())
        body["unsubscribe"] = streams(unsubscribe);
    return handleMessage(session, handle, body);
}

Json configureSubstream(quint64 session, quint64 handle, int substream)
{
    // The layer is held within 0 to 2: -1 is sent as 0 and 5 as 2.
    return handleMessage(session, handle, Json{{"request", "configure"}, {"substream", std::clamp(substream, 0, 2)}});
}

Json trickle(quint64 session, quint64 handle, const QString &candidate, const QString &mid, int mlineIndex)
{
    return Json{
        {"janus", "trickle"},
        {"session_id", session},
        {"handle_id", handle},
        {"candidate",
         {{"candidate", candidate.toStdString()}, {"sdpMid", mid.toStdString()}, {"sdpMLineIndex", mlineIndex}}}};
}

Json trickleCompleted(quint64 session, quint64 handle)
{
    // The doubled braces make an object with one member; a single pair would turn into the array
    // of "completed" and true.
    return Json{
        {"janus", "trickle"}, {"session_id", session}, {"handle_id", handle}, {"candidate", {{"completed", true}}}};
}

Json keepalive(quint64 session)
{
    return Json{{"janus", "keepalive"}, {"session_id", session}};
}

// Takes over an existing session on a new transport, so the session and its handles need not be
// created again.
Json claim(quint64 session)
{
    return Json{{"janus", "claim"}, {"session_id", session}};
}

// Gives up one handle and leaves the session running, whereas destroySession ends the session with
// its handles.
Json detach(quint64 session, quint64 handle)
{
    return Json{{"janus", "detach"}, {"session_id", session}, {"handle_id", handle}};
}

Json destroySession(quint64 session)
{
    return Json{{"janus", "destroy"}, {"session_id", session}};
}

std::optional<QByteArray> writeData(const QString &topic, const QString &payload)
{
    QByteArray bytes = json::dump(Json{{"topic", topic.toStdString()}, {"payload", payload.toStdString()}});
    // The limit applies to the serialized bytes, so the topic, the key names and JSON escaping
    // count as well as the payload. A message of exactly kMaxDataBytes still goes out.
    if (bytes.size() > kMaxDataBytes)
        return std::nullopt;
    return bytes;
}

std::optional<DataMessage> readData(const QByteArray &bytes)
{
    // Checked before parsing, so an oversized message costs no parse.
    if (bytes.size() > kMaxDataBytes)
        return std::nullopt;
    const auto parsed = json::parse(bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json *topic = json::member(*parsed, "topic");
    const Json *payload = json::member(*parsed, "payload");
    // Both members must be strings, though they may be empty; the dereferences below depend on
    // this check.
    if (!topic || !topic->is_string() || !payload || !payload->is_string())
        return std::nullopt;
    return DataMessage{*json::text(*topic), *json::text(*payload)};
}

} // namespace media::room
