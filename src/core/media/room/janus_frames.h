#pragma once
// The frames of the media server's client API (Janus, JSON over a websocket, subprotocol
// "janus-protocol") that the room client sends and reads, and the grant it joins with. Reading
// never throws: anything malformed reads as a frame of kind Unknown, or as no grant.
#include <QList>
#include <QString>

#include <optional>

#include "core/base/json.h"

namespace media::room {

inline constexpr char kJanusProtocol[] = "janus-protocol";
inline constexpr char kVideoRoomPlugin[] = "janus.plugin.videoroom";

// What a media token (a signed envelope of the local service) grants; read, not verified: the
// server checks the token it carries.
struct Grant
{
    QString identity; // the account
    QString name;
    QString room;       // "channel_<id>" / "call_<id>"
    quint64 roomId = 0; // the server's room
    quint64 feed = 0;   // our publisher id
    QString serverToken;
    bool publish = true;
    qint64 expiresSecs = 0;
    // The second feed a screen share publishes on; 0 when the grant allows no share.
    quint64 shareFeed = 0;
    // This grant joins as that share feed (see asShare).
    bool share = false;

    // The grant as its share feed; nothing without one.
    std::optional<Grant> asShare() const;
};
std::optional<Grant> readGrant(const QString &token);

// A share feed's display: the account's identity behind this prefix, so the room tells it from a
// seat (a second seat of one account is a twin; its share is not).
inline constexpr char kShareDisplayPrefix[] = "screen_share:";
QString shareDisplay(const QString &identity);
// The account a display shares for; nothing for a seat's display.
std::optional<QString> shareOwner(const QString &display);

struct Jsep
{
    QString type; // "offer" / "answer"
    QString sdp;
};

struct Publisher
{
    quint64 feed = 0;
    QString display;
    // The mids of the streams it sends now (disabled ones left out), when the frame lists them.
    std::optional<QStringList> mids;
};

// Reads at most this many streams of one publisher.
inline constexpr int kMaxStreams = 16;
// A trickled candidate (or its mid) longer than this is dropped (real ones are under 200).
inline constexpr int kMaxCandidateChars = 512;
inline constexpr int kMaxCandidateMidChars = 64;

// One frame from the server.
struct Frame
{
    enum class Kind {
        Unknown,
        Success,
        Error,
        Ack,
        Event,
        WebrtcUp,
        Media,
        Hangup,
        Detached,
        Timeout,
        ServerInfo,
        Trickle
    };
    Kind kind = Kind::Unknown;
    QString transaction;
    quint64 session = 0;
    quint64 sender = 0; // the handle an event is about
    quint64 dataId = 0; // "data.id" of a create or attach answer
    int errorCode = 0;
    QString errorReason;
    // Why the server hung up a handle's connection ("hangup"), as it says it.
    QString reason;
    // VideoRoom data, when the frame carries plugin data.
    QString videoroom; // "joined", "event", "attached", "talking", "stopped-talking", "destroyed", ...
    int pluginErrorCode = 0;
    quint64 id = 0;                   // "id" (our feed once joined; the talker of a talking event)
    quint64 privateId = 0;            // "private_id" of our joined frame: our subscriptions carry it
    QList<Publisher> publishers;      // "publishers" of a joined or event frame
    std::optional<Publisher> joining; // "joining": a participant came in
    quint64 leaving = 0;              // "leaving" / "unpublished" / "kicked" with a feed id
    quint64 unpublished = 0;
    quint64 kickedFeed = 0;
    bool weWereKicked = false; // "leaving": "ok" with "reason": "kicked"
    bool configured = false;   // "configured": "ok"
    bool started = false;      // "started": "ok"
    std::optional<Jsep> jsep;
    // A trickle: one of the server's candidates for the sender's connection (empty: gathering ended,
    // or a candidate too long to be one).
    QString candidate;
    QString candidateMid;
    int candidateMLine = 0;
};
// Reads at most this many publishers from one frame (a room holds fewer).
inline constexpr int kMaxPublishers = 64;
Frame readFrame(const QByteArray &text);

// Requests (each gets its "transaction" and "token" when sent).
Json createSession();
Json attachVideoRoom(quint64 session);
Json joinAsPublisher(quint64 session, quint64 handle, const Grant &grant);
Json publish(quint64 session, quint64 handle, const Jsep &offer, bool audio, bool video);
// `privateId`: what our publisher's join was given; a room admits only subscribers that carry
// the private id of one of its publishers (0: none known, none sent).
Json joinAsSubscriber(quint64 session, quint64 handle, const Grant &grant, quint64 feed, quint64 privateId);
Json startSubscriber(quint64 session, quint64 handle, const Jsep &answer);
// A subscription's streams of `feed` added (`subscribe`) and dropped (`unsubscribe`), by mid.
Json updateSubscriber(quint64 session, quint64 handle, quint64 feed, const QStringList &subscribe,
                      const QStringList &unsubscribe);
// Which simulcast layer (0: the lowest) a subscription receives of every stream that has layers.
Json configureSubstream(quint64 session, quint64 handle, int substream);
Json trickle(quint64 session, quint64 handle, const QString &candidate, const QString &mid, int mlineIndex);
Json trickleCompleted(quint64 session, quint64 handle);
Json keepalive(quint64 session);
Json claim(quint64 session);
Json detach(quint64 session, quint64 handle);
Json destroySession(quint64 session);

// Room data: {"topic","payload"}, at most kMaxDataBytes when written.
inline constexpr int kMaxDataBytes = 15 * 1024;
std::optional<QByteArray> writeData(const QString &topic, const QString &payload);
struct DataMessage
{
    QString topic;
    QString payload;
};
std::optional<DataMessage> readData(const QByteArray &bytes);

} // namespace media::room
