/*
 * Issues signed voice and video grants and keeps a Janus video room server in step with them.
 * Grants, keyed by token, and rooms, keyed by name, are the shared state: grant() records both and
 * answers once the server has accepted the token, and room events then pass through feedSeen() and
 * feedGone(), which match each feed to its grant. Permission changes, moves, mutes and timers act
 * on the same tables, usually by kicking feeds first and ending the grant second. start() must run
 * before anything can be granted. Many calls can erase grants or rooms, so pointers and references
 * into them have to be looked up again.
 */
#include "media_authority.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTimer>

#include "access.h"
#include "community_area.h"
#include "crypto.h"
#include "handler_support.h"
#include "media_fields.h"
#include "media_rooms.h"
#include "permissions.h"
#include "service_core.h"

namespace localsvc {

namespace {

// Expiry is noticed on this tick and not at the exact moment, so a grant can stay in the table up
// to about 30 seconds past its end.
constexpr int kExpiryCheckMs = 30000;
constexpr int kRoomPublishers = 32;
constexpr int kAudioActivePackets = 50; // a second of 20 ms packets before "talking" changes
// Janus's code for creating a room whose id is already taken; makeRoom() counts it as success and
// goes on to join.
constexpr int kErrorRoomExists = 427;
// How often the server's listening handles are looked at while a room is live: a listener
// without a granted seat (a deafened one's included) is detached within this.
constexpr int kListenerSweepMs = 500;

// Server ids are JSON numbers: kept below 2^53 so every client reads them exactly.
quint64 randomServerId()
{
    // The lower bound is 1, so 0 is never drawn. Other code relies on that: a shareFeed of 0 means
    // the grant has no share.
    return QRandomGenerator::system()->bounded(Q_UINT64_C(1), Q_UINT64_C(1) << 52);
}

// Folds a reply into one number: 0 for no error, the plugin's own error_code when it gives one,
// and -1 for a reply that is not an object or is an error from Janus itself. A room that already
// exists thus gives 427, while a refused session gives -1.
int pluginError(const Json &reply)
{
    if (!reply.is_object())
        return -1;
    const auto plugin = reply.find("plugindata");
    // Replies without plugin data, such as a plain acknowledgement, are judged by their kind
    // alone.
    if (plugin == reply.end() || !plugin->is_object())
        return janusKind(reply) == "error" ? -1 : 0;
    const Json &code = fieldOf(fieldOf(*plugin, "data"), "error_code");
    return code.is_number_integer() ? code.get<int>() : 0;
}

HttpResponse mediaOff()
{
    return errorResponse(503, "MEDIA_OFF", QStringLiteral("Voice and video are not available on this server"));
}

} // namespace

// The signing key is drawn afresh for each instance, so an envelope signed before a restart no
// longer verifies after it.
MediaAuthority::MediaAuthority(Core &core, JanusEndpoints endpoints)
    : m_core(core), m_endpoints(std::move(endpoints)), m_key(crypto::randomBytes(32))
{}

MediaAuthority::~MediaAuthority() = default;

// Does nothing without configured endpoints or when a link already exists. In the first case
// m_link stays null, available() stays false and each grant is answered with 503.
void MediaAuthority::start()
{
    if (!m_endpoints.configured() || m_link)
        return;
    m_link = std::make_unique<JanusLink>(m_endpoints);
    // The callbacks are set before the link starts, so its first event already finds them.
    m_link->onUp = [this] { serverUp(); };
    m_link->onDown = [this] { serverDown(); };
    m_link->onEvent = [this](quint64 room, const Json &data) { roomEvent(room, data); };
    m_link->start();
    m_expiry = new QTimer(this);
    m_expiry->setInterval(kExpiryCheckMs);
    connect(m_expiry, &QTimer::timeout, this, [this] { expire(); });
    m_expiry->start();
    // This timer is needed only here; its parent owns it and deletes it.
    auto *sweep = new QTimer(this);
    sweep->setInterval(kListenerSweepMs);
    connect(sweep, &QTimer::timeout, this, [this] {
        // The sweep is skipped while no room is live, so an idle server gets no requests from it.
        if (std::any_of(m_rooms.cbegin(), m_rooms.cend(), [](const Room &room) { return room.live; }))
            sweepListeners();
    });
    sweep->start();
}

void MediaAuthority::setExpiryCheckMsForTesting(int ms)
{
    // The timer is made in start(), so a call before that has no effect.
    if (m_expiry)
        m_expiry->setInterval(ms);
}

// True only while the link exists and is up; a configured server that cannot be reached counts as
// unavailable.
bool MediaAuthority::available() const
{
    return m_link && m_link->up();
}

QString MediaAuthority::serverUrl() const
{
    return m_endpoints.api.toString();
}

// Returns the claims of an envelope signed with this instance's key and not yet past its end,
// otherwise nothing.
std::optional<Json> MediaAuthority::verify(const QString &envelope) const
{
    auto claims = crypto::verifyJwt(envelope, m_key);
    // exp is in seconds and the clock in milliseconds. With exp 1000 the envelope holds at 999999
    // ms and is refused from 1000000 ms on. A missing or non-integer exp is refused too.
    if (!claims || !(*claims)["exp"].is_number_integer() || (*claims)["exp"].get<qint64>() * 1000 <= m_core.nowMs())
        return std::nullopt;
    return claims;
}

// Checks the rate, retires the account's older grants of the room, records the new one and returns
// a deferred answer. The caller gets the token only after the server has the room, knows the token
// and lets it into that room; a failure at one of these steps turns into the 503 answer.
HttpResponse MediaAuthority::grant(const GrantRequest &request, Json extra)
{
    if (!available())
        return mediaOff();
    const qint64 now = m_core.nowMs();
    QList<qint64> &recent = m_recentGrants[request.account];
    // A sliding window: only grants younger than kGrantWindowMs count. Refused tries are not
    // appended, so repeated asking does not lengthen the wait.
    recent.removeIf([now](qint64 at) { return at <= now - kGrantWindowMs; });
    if (recent.size() >= kGrantsPerMinute)
        return errorResponse(429, "RATE_LIMITED", QStringLiteral("Too many voice connections; try again in a minute"));
    recent.append(now);
    // A new grant of the same room replaces the account's older one: its token goes now; a seat
    // it holds goes when the new grant's feed comes in.
    for (const QString &token : m_grants.keys()) {
        // The loop runs over a copy of the keys because endGrant() erases from the table.
        const auto older = m_grants.find(token);
        if (older->room != request.room || older->account != request.account || older->replaced)
            continue;
        // Nobody sits on this grant, so it can go at once; a joined one is only marked, which
        // keeps its feed running until feedSeen() meets the new one.
        if (!older->joined) {
            endGrant(token);
            continue;
        }
        // A replaced grant stays in the table so its feed is still recognised, but serverUp() and
        // makeRoom() no longer pass its token to the server.
        older->replaced = true;
        m_link->removeToken(token);
        if (const auto it = m_rooms.constFind(request.room); it != m_rooms.cend() && it->live)
            allowToken(*it, token, false);
    }
    Room &room = m_rooms[request.room];
    // An empty name marks an entry that operator[] has just made. Ids and secrets are drawn once
    // and kept until destroyRoom(), so a room remade after a lost link has the same id that
    // earlier grants carry.
    if (room.name.isEmpty()) {
        room.name = request.room;
        room.community = request.community;
        room.id = randomServerId();
        room.watcher = randomServerId();
        room.secret = crypto::randomToken(24);
        room.watcherToken = crypto::randomToken(24);
    }
    Grant grant;
    grant.token = crypto::randomToken(24);
    grant.room = request.room;
    grant.community = request.community;
    grant.account = request.account;
    // The feed ids are chosen here and not by the client, which lets grantOfFeed() tell whose feed
    // has entered the room.
    grant.feed = randomServerId();
    if (request.share)
        grant.shareFeed = randomServerId();
    grant.issuedMs = m_core.nowMs();
    grant.expiresMs = grant.issuedMs + kGrantTtlMs;
    grant.speak = request.speak;
    // Mutes and deafens are remembered under "community|account", for example "c1|u1", so fetching
    // a new grant does not shake them off.
    grant.serverMuted = request.serverMuted || m_muted.contains(request.community + u'|' + request.account);
    grant.deafened = m_deafened.contains(request.community + u'|' + request.account);
    // Camera and screen share hang on the same right, so one flag serves both.
    grant.video = request.share;
    m_grants.insert(grant.token, grant);

    // The envelope carries the room id, feed ids and the media server's own token, which ties what
    // the client will do there to this grant. Times are in whole seconds, as verify() expects.
    Json claims{
        {"sub", request.account.toStdString()},
        {"name", request.name.toStdString()},
        {"room", request.room.toStdString()},
        {"room_id", room.id},
        {"feed", grant.feed},
        {"grants", {{"publish", request.speak}, {"subscribe", true}, {"data", true}, {"screen_share", request.share}}},
        {"iat", grant.issuedMs / 1000},
        {"exp", grant.expiresMs / 1000},
        {"janus", grant.token.toStdString()}};
    if (grant.shareFeed)
        claims["share_feed"] = grant.shareFeed;
    Json answer = std::move(extra);
    answer["token"] = crypto::signJwt(claims, m_key).toStdString();
    answer["url"] = serverUrl().toStdString();

    HttpResponse later;
    // Captures names and a guarded pointer, never references: by the time this runs, the object,
    // the room or the grant may be gone.
    later.deferred = [self = QPointer<MediaAuthority>(this), name = request.room, token = grant.token,
                      answer](std::function<void(HttpResponse)> deliver) {
        if (!self || !self->m_rooms.contains(name)) {
            deliver(mediaOff());
            return;
        }
        // The order matters: the room must exist before its allowed list can be changed, and the
        // token must be known to the server before the client receives it.
        self->ensureRoom(self->m_rooms[name], [self, token, answer, deliver](bool made) {
            if (!self || !made || !self->m_link) {
                deliver(mediaOff());
                return;
            }
            self->m_link->addToken(token, [self, token, answer, deliver](const Json &added) {
                // The grant may have been replaced or its room ended meanwhile.
                const auto held = self ? self->m_grants.constFind(token) : decltype(self->m_grants.constFind(token))();
                if (!self || janusKind(added) != "success" || held == self->m_grants.cend() ||
                    !self->m_rooms.contains(held->room) || !self->m_link) {
                    deliver(mediaOff());
                    return;
                }
                self->allowToken(self->m_rooms[held->room], token, true, [deliver, answer](const Json &allowed) {
                    // Both layers are checked, since Janus can report success for the transport
                    // while the plugin inside reports an error.
                    deliver(janusKind(allowed) == "success" && pluginError(allowed) == 0 ? jsonResponse(200, answer)
                                                                                         : mediaOff());
                });
            });
        });
    };
    return later;
}

// Turns a voice channel into a grant request: the room name must name a channel, the channel must
// be of type voice, and the caller needs the connect right. Speaking and video are not required;
// they only shape what the grant allows.
HttpResponse MediaAuthority::channelToken(Ctx &ctx)
{
    const QString room = ctx.text("room").value_or(QString());
    const std::optional<QString> channelOf = channelOfRoom(room);
    // The lines below read the optional without another check, so they rely on refuse() leaving
    // the handler.
    if (!channelOf)
        refuse(400, "INVALID_ROOM", QStringLiteral("The room must name a voice channel"), QStringLiteral("room"));
    const QString &channelId = *channelOf;
    const QString account = ctx.userId();
    MemberAccess access = m_core.accessOf(ctx.communityId, account);
    const QVariantMap channel = access.require(channelId);
    if (channel.value(QStringLiteral("type")).toString() != QLatin1String("voice"))
        refuse(404, "NOT_A_VOICE_CHANNEL", QStringLiteral("That channel has no voice room"));
    const qint64 bits = access.channel(channel);
    if ((bits & kConnect) == 0)
        refuse(403, "MISSING_PERMISSION", QStringLiteral("You may not connect to this channel"));
    if (!available())
        return mediaOff();
    // The others see the account's name in this community, never one the caller chose.
    const auto shown = m_core.db->one(QStringLiteral("SELECT COALESCE(NULLIF(m.nickname, ''), u.username) AS name"
                                                     " FROM members m JOIN users u ON u.id = m.user_id"
                                                     " WHERE m.community_id = ? AND m.user_id = ?"),
                                      {ctx.communityId, account});
    const QString name = shown ? shown->value(QStringLiteral("name")).toString() : QString();
    // The server mute is passed as false because grant() adds a remembered one itself.
    return grant(GrantRequest{room, ctx.communityId, account, name.isEmpty() ? account : name, (bits & kSpeak) != 0,
                              false, (bits & (kStream | kAdministrator)) != 0});
}

// Calls back at once when the room is live; otherwise the callback waits for the creation under
// way or starts one.
void MediaAuthority::ensureRoom(Room &room, std::function<void(bool)> then)
{
    if (room.live) {
        then(true);
        return;
    }
    room.waiting.append(std::move(then));
    // Only the first waiter starts the creation. Three requests arriving together lead to one
    // create request and three callbacks.
    if (room.waiting.size() == 1)
        makeRoom(room.name);
}

// Creates the room on the server and then joins it as a watcher, since a participant is told who
// comes, goes and publishes. The room counts as live only after the join has worked.
void MediaAuthority::makeRoom(const QString &name)
{
    const auto finish = [this, name](bool made) {
        // Looked up by name again because the reply comes later. If the room was destroyed
        // meanwhile, destroyRoom() has already told its waiters.
        const auto it = m_rooms.find(name);
        if (it == m_rooms.end())
            return;
        it->live = made;
        // The list is emptied before the callbacks run, so each is called once and a new wait
        // starts from an empty list.
        for (const auto &waiter : std::exchange(it->waiting, {}))
            waiter(made);
    };
    Room &room = m_rooms[name];
    // The list starts with the watcher's token, without which the join below would be turned away,
    // and adds the room's current grants so they can return when a room is remade.
    Json allowed = Json::array({room.watcherToken.toStdString()});
    for (const Grant &grant : std::as_const(m_grants))
        if (grant.room == name && !grant.replaced)
            allowed.push_back(grant.token.toStdString());
    const Json create{{"request", "create"},
                      {"admin_key", m_link->roomKey().toStdString()},
                      {"allowed", allowed},
                      {"room", room.id},
                      {"permanent", false},
                      {"is_private", true},
                      {"description", name.toStdString()},
                      {"secret", room.secret.toStdString()},
                      {"publishers", kRoomPublishers},
                      {"audiocodec", "opus"},
                      {"videocodec", "vp8"},
                      {"bitrate", m_roomBitrate},
                      {"audiolevel_event", true},
                      {"audio_active_packets", kAudioActivePackets},
                      {"notify_joining", true},
                      // A subscription names a publisher of the room by its private id: only
                      // one who sits there (its grant's token let it in) may listen.
                      {"require_pvtid", true}};
    m_link->roomRequest(room.id, create, [this, name, finish](const Json &created) {
        const int error = pluginError(created);
        // A room that already exists is good enough, for instance one left over from before the
        // link dropped; the join then decides whether it can be used.
        if (janusKind(created) != "success" || (error != 0 && error != kErrorRoomExists)) {
            m_core.log(QStringLiteral("media: the room %1 could not be made").arg(name));
            finish(false);
            return;
        }
        const auto it = m_rooms.find(name);
        if (it == m_rooms.end())
            return;
        const Json join{{"request", "join"},
                        {"ptype", "publisher"},
                        {"room", it->id},
                        {"id", it->watcher},
                        {"token", it->watcherToken.toStdString()}};
        m_link->roomRequest(it->id, join, [this, name, finish](const Json &joined) {
            // Must come before the feeds are looked at: it sets the room live, and kick() does
            // nothing in a room that is not.
            finish(janusKind(joined) == "event" && pluginError(joined) == 0);
            // Found again because the waiters just called may have changed the room table.
            const auto room = m_rooms.find(name);
            if (room == m_rooms.end() || !joined.is_object())
                return;
            // Whoever was already there (after a restart of this link) is looked at as if they came now.
            const Json &data = fieldOf(fieldOf(joined, "plugindata"), "data");
            // Both lists are needed: attendees are in the room without publishing, and they hold a
            // seat all the same.
            for (const char *list : {"publishers", "attendees"})
                if (const Json &feeds = fieldOf(data, list); feeds.is_array())
                    for (const Json &feed : feeds)
                        feedSeen(*room, janusId(feed, "id"), fieldOf(feed, "streams"), fieldOf(feed, "display"));
        });
    });
}

// Rebuilds the server's side from the tables kept here: tokens first, then the rooms that are
// still wanted.
void MediaAuthority::serverUp()
{
    m_core.log(QStringLiteral("media: the media server is up at %1").arg(serverUrl()));
    ++m_serverStarts;
    const qint64 now = m_core.nowMs();
    for (auto it = m_grants.begin(); it != m_grants.end();) {
        // serverDown() cleared the joined marks, so after an outage each grant past its end is
        // dropped here.
        if (it->expiresMs <= now && !it->joined) {
            it = m_grants.erase(it);
            continue;
        }
        if (!it->replaced)
            m_link->addToken(it->token, {});
        ++it;
    }
    // Rooms are remade without a new request, so members who hold a valid grant can come back by
    // themselves.
    for (auto it = m_rooms.begin(); it != m_rooms.end(); ++it)
        if (!it->waiting.isEmpty() || it->everUsed ||
            std::any_of(m_grants.cbegin(), m_grants.cend(), [&](const Grant &g) { return g.room == it->name; }))
            ensureRoom(*it, [](bool) {});
}

// Nothing on the server can be relied on now, but grants and rooms stay in the tables so
// serverUp() can restore them.
void MediaAuthority::serverDown()
{
    m_core.log(QStringLiteral("media: the link to the media server was lost"));
    for (Room &room : m_rooms) {
        room.live = false;
        room.audioMids.clear();
        // Requests still waiting for a room are answered now with a failure instead of hanging
        // until the link returns.
        for (const auto &waiter : std::exchange(room.waiting, {}))
            waiter(false);
    }
    for (Grant &grant : m_grants)
        grant.joined = false;
}

// Events carry only the numeric id while the table is keyed by name, hence the search. Null means
// the room is not one of ours or is already gone.
MediaAuthority::Room *MediaAuthority::roomById(quint64 id)
{
    for (Room &room : m_rooms)
        if (room.id == id)
            return &room;
    return nullptr;
}

// Matches either the seat's feed or the share's. The pointer leads into the grant table, so it
// must be fetched again after a grant is added or ended.
MediaAuthority::Grant *MediaAuthority::grantOfFeed(const QString &room, quint64 feed)
{
    // The test for a non-zero shareFeed keeps a feed of 0 from matching grants that have no share.
    for (Grant &grant : m_grants)
        if (grant.room == room && (grant.feed == feed || (grant.shareFeed && grant.shareFeed == feed)))
            return &grant;
    return nullptr;
}

// Sorts one event from the server into arrivals, renames, departures and stopped streams. The
// checks are not exclusive, as one event may carry several of these fields.
void MediaAuthority::roomEvent(quint64 roomId, const Json &data)
{
    Room *room = roomById(roomId);
    if (!room)
        return;
    if (fieldText(data, "videoroom") == "destroyed") {
        // Grants and the room entry stay; the next ensureRoom() makes the room again under the
        // same id.
        room->live = false;
        return;
    }
    // The empty stream list says nothing about media, so recorded streams stay as they are.
    if (const quint64 joining = janusId(fieldOf(data, "joining"), "id"))
        feedSeen(*room, joining, Json::array(), fieldOf(fieldOf(data, "joining"), "display"));
    if (const Json &feeds = fieldOf(data, "publishers"); feeds.is_array())
        for (const Json &feed : feeds)
            feedSeen(*room, janusId(feed, "id"), fieldOf(feed, "streams"), fieldOf(feed, "display"));
    // A participant that gave itself another name ("configure" with a display).
    if (const quint64 renamed = janusId(data, "id"); renamed && data.contains("display"))
        feedSeen(*room, renamed, Json(), fieldOf(data, "display"));
    // The flag separates leaving from being kicked: a member who left may use the grant again, a
    // kicked one may not.
    if (const quint64 feed = janusId(data, "leaving"))
        feedGone(*room, feed, true);
    if (const quint64 feed = janusId(data, "kicked"))
        feedGone(*room, feed, false);
    // Only the streams end here; the seat and its grant stay.
    if (const quint64 feed = janusId(data, "unpublished")) {
        room->audioMids.remove(feed);
        room->videoMids.remove(feed);
        if (const Grant *grant = grantOfFeed(room->name, feed))
            publishedChanged(grant->community, grant->account);
    }
}

// A call's grant has no community, so there is nobody to tell.
void MediaAuthority::publishedChanged(const QString &community, const QString &account)
{
    if (!community.isEmpty() && m_core.community)
        m_core.community->mediaFeedsChanged(community, account);
}

// Nothing returned means the server cannot be asked, which differs from an empty result: that one
// says the account publishes no video.
std::optional<MediaAuthority::Published> MediaAuthority::published(const QString &room, const QString &account) const
{
    if (!available())
        return std::nullopt;
    Published out;
    const auto it = m_rooms.constFind(room);
    if (it == m_rooms.cend() || !it->live)
        return out;
    for (const Grant &grant : m_grants)
        if (grant.room == room && grant.account == account && grant.joined) {
            // Video sent without the right does not count as a camera, even though the server
            // lists the stream.
            out.camera = out.camera || (grant.video && !it->videoMids.value(grant.feed).isEmpty());
            out.share = out.share || (grant.shareFeed && !it->videoMids.value(grant.shareFeed).isEmpty());
        }
    return out;
}

// Handles each sight of a feed: kicks those without a grant or with a wrong name, seats the
// account, records its streams and applies the mutes. It runs again for every later event of the
// same feed, so each step must bear repeating.
void MediaAuthority::feedSeen(Room &room, quint64 feed, const Json &streams, const Json &display)
{
    // The watcher is this server's own seat and has no grant; without this test it would be kicked
    // as a stranger.
    if (!feed || feed == room.watcher)
        return;
    Grant *grant = grantOfFeed(room.name, feed);
    if (!grant) {
        m_core.log(QStringLiteral("media: a feed no grant names came into %1; kicked").arg(room.name));
        kick(room, feed);
        return;
    }
    // The others know a feed by the name it shows: only its grant's account may be shown, never
    // another member's (nor one the caller made up).
    const QString owner =
        feed == grant->shareFeed ? QLatin1String(kShareDisplayPrefix) + grant->account : grant->account;
    if (!display.is_null() && display != Json(owner.toStdString())) {
        m_core.log(QStringLiteral("media: a feed in %1 showed a name not its own; kicked").arg(room.name));
        kick(room, feed);
        return;
    }
    room.everUsed = true;
    // A share rides beside its account's seat: it neither takes the seat nor is muted with it.
    if (feed == grant->shareFeed) {
        // An event without streams leaves the recorded ones alone; a list that is given replaces
        // them.
        if (streams.is_array() && !streams.empty()) {
            QStringList video;
            for (const Json &stream : streams)
                if (fieldText(stream, "type") == "video" && fieldOf(stream, "disabled") != Json(true))
                    video << QString::fromStdString(fieldText(stream, "mid"));
            room.videoMids.insert(feed, video);
            publishedChanged(grant->community, grant->account);
        }
        return;
    }
    if (!grant->joined) {
        // Set only for the seat, so a share on its own never makes an account count as present.
        grant->joined = true;
        // The same account in the room again: its older feed goes.
        QStringList older;
        // Tokens are gathered first because endGrant() changes the table being read.
        for (const Grant &other : std::as_const(m_grants))
            if (other.room == room.name && other.account == grant->account && other.feed != feed && other.joined)
                older << other.token;
        const QString account = grant->account;
        for (const QString &token : older) {
            // The kick needs the feed ids, so it comes before the grant is erased.
            kickGrant(room, m_grants.value(token));
            endGrant(token);
        }
        // Ending other grants may have moved this one in memory, so the old pointer must not be
        // used again.
        grant = grantOfFeed(room.name, feed);
        if (!grant)
            return;
    }
    QStringList audio, video;
    if (streams.is_array())
        for (const Json &stream : streams) {
            const QString mid = QString::fromStdString(fieldText(stream, "mid"));
            if (mid.isEmpty() || fieldOf(stream, "disabled") == Json(true))
                continue;
            if (fieldText(stream, "type") == "audio")
                audio << mid;
            else if (fieldText(stream, "type") == "video")
                video << mid;
        }
    // The streams a publisher lists are all it sends now: one it disabled is gone.
    if (streams.is_array() && !streams.empty()) {
        room.audioMids.insert(feed, audio);
        room.videoMids.insert(feed, video);
        publishedChanged(grant->community, grant->account);
    }
    // Repeated on each sight, so a microphone switched on later by a muted member is muted as soon
    // as it is listed.
    applyMute(room, *grant);
}

// Forgets a feed's streams and settles its grant: a share's end changes nothing else, a seat's end
// frees or ends the grant, and a used room goes with its last grant.
void MediaAuthority::feedGone(Room &room, quint64 feed, bool left)
{
    room.audioMids.remove(feed);
    room.videoMids.remove(feed);
    // Copied because the grant may be erased below, while the notice still needs both names.
    QString community, account;
    if (const Grant *grant = grantOfFeed(room.name, feed)) {
        community = grant->community;
        account = grant->account;
    }
    // Runs on every way out, after the tables have changed, so whoever is told reads the new
    // state. It uses only the copies, as the room itself may be destroyed by then.
    const auto told = qScopeGuard([&] { publishedChanged(community, account); });
    if (Grant *share = grantOfFeed(room.name, feed); share && share->shareFeed == feed)
        return; // the share ended; the seat stays
    if (Grant *grant = grantOfFeed(room.name, feed); grant && grant->joined) {
        // As with a real server's token, a member who left may come back with the same grant
        // until it expires (the program keeps its grants); a kicked feed's grant ends.
        if (left && !grant->replaced)
            grant->joined = false;
        else
            endGrant(grant->token);
    }
    // The room waits while a grant may still bring someone in.
    const bool anyone =
        std::any_of(m_grants.cbegin(), m_grants.cend(), [&](const Grant &g) { return g.room == room.name; });
    // A room nobody has entered yet is kept: its first grant may just have been issued.
    if (!anyone && room.everUsed)
        destroyRoom(room.name);
}

// Tells the server which of the seat's streams to silence, one request per stream. With nothing
// recorded it sends nothing, so it is harmless before the first stream appears.
void MediaAuthority::applyMute(Room &room, const Grant &grant)
{
    const auto moderate = [&](const QStringList &mids, bool mute) {
        for (const QString &mid : mids)
            m_link->roomRequest(room.id,
                                Json{{"request", "moderate"},
                                     {"room", room.id},
                                     {"secret", room.secret.toStdString()},
                                     {"id", grant.feed},
                                     {"mid", mid.toStdString()},
                                     {"mute", mute}},
                                {});
    };
    // Either reason is enough: a member with the speak right who is server muted stays silent, and
    // lifting the server mute does not give speech to someone without the right.
    moderate(room.audioMids.value(grant.feed), !grant.speak || grant.serverMuted);
    // Video of the seat needs the stream right (a share feed exists only with it).
    moderate(room.videoMids.value(grant.feed), !grant.video);
}

void MediaAuthority::kick(Room &room, quint64 feed)
{
    // A room that is not live has no seats the server could be asked to clear.
    if (!m_link || !room.live)
        return;
    m_link->roomRequest(
        room.id, Json{{"request", "kick"}, {"room", room.id}, {"secret", room.secret.toStdString()}, {"id", feed}}, {});
}

// An account may be in the room twice, as seat and as share; both have to go.
void MediaAuthority::kickGrant(Room &room, const Grant &grant)
{
    kick(room, grant.feed);
    if (grant.shareFeed)
        kick(room, grant.shareFeed);
}

// Takes a grant out of the table, the server's tokens and the room's allowed list. It does not
// remove a feed already seated, so callers that want it out kick first. An unknown token is
// ignored.
void MediaAuthority::endGrant(const QString &token)
{
    const auto it = m_grants.constFind(token);
    if (it == m_grants.cend())
        return;
    // Copied before the erase, since the iterator is not valid afterwards.
    const QString roomName = it->room;
    m_grants.erase(it);
    if (!m_link)
        return;
    m_link->removeToken(token);
    if (const auto room = m_rooms.constFind(roomName); room != m_rooms.cend() && room->live)
        allowToken(*room, token, false);
}

// Adds or removes one token on the room's own list of who may enter, which is separate from the
// server's list kept by addToken() and removeToken(). Needs the link to exist.
void MediaAuthority::allowToken(const Room &room, const QString &token, bool allow, JanusLink::Reply reply)
{
    m_link->roomRequest(room.id,
                        Json{{"request", "allowed"},
                             {"room", room.id},
                             {"secret", room.secret.toStdString()},
                             {"action", allow ? "add" : "remove"},
                             {"allowed", Json::array({token.toStdString()})}},
                        std::move(reply));
}

// Ends a room on both sides: grants first, while the room can still be asked to drop their tokens,
// then the server's room, then those waiting for it.
void MediaAuthority::destroyRoom(const QString &name)
{
    const auto it = m_rooms.find(name);
    if (it == m_rooms.end())
        return;
    for (const QString &token : m_grants.keys())
        if (m_grants.value(token).room == name)
            endGrant(token);
    if (m_link && it->live) {
        m_link->roomRequest(it->id,
                            Json{{"request", "destroy"}, {"room", it->id}, {"secret", it->secret.toStdString()}}, {});
        m_link->dropRoom(it->id);
    }
    for (const auto &waiter : std::exchange(it->waiting, {}))
        waiter(false);
    // Erased last because the name passed in may be the room's own, as it is when feedGone()
    // calls.
    m_rooms.erase(it);
}

void MediaAuthority::disconnect(const QString &community, const QString &account)
{
    for (const QString &token : m_grants.keys()) {
        const Grant grant = m_grants.value(token);
        // An empty community matches nothing, so the grants of calls are not touched from here.
        if (grant.community != community || grant.account != account || community.isEmpty())
            continue;
        if (const auto room = m_rooms.find(grant.room); room != m_rooms.end())
            kickGrant(*room, grant);
        endGrant(token);
    }
    // Listening handles are separate from seats, so they are swept at once instead of at the next
    // tick.
    sweepListeners();
}

// Clears the account out of the channel it left, but only after a grace period and only if it has
// not come back.
void MediaAuthority::moved(const QString &community, const QString &account, const QString &fromChannel)
{
    const QString room = QStringLiteral("channel_") + fromChannel;
    const qint64 movedMs = m_core.nowMs();
    // The timer is bound to this object, so it does not fire once the object is gone.
    QTimer::singleShot(m_moveGraceMs, this, [this, community, account, fromChannel, room, movedMs] {
        if (m_core.community && m_core.community->voiceChannelOf(community, account) == fromChannel)
            return; // moved back meanwhile
        for (const QString &token : m_grants.keys()) {
            const Grant grant = m_grants.value(token);
            // Grants issued after the move are spared. For a move at 10000 ms, a grant from 9000
            // goes and one from 10400 stays.
            if (grant.room != room || grant.account != account || grant.issuedMs > movedMs)
                continue;
            if (const auto it = m_rooms.find(room); it != m_rooms.end())
                kickGrant(*it, grant);
            endGrant(token);
        }
        sweepListeners();
    });
}

void MediaAuthority::setServerMuted(const QString &community, const QString &account, bool muted)
{
    // Kept apart from the grants so the mute also holds for those issued later.
    const QString key = community + u'|' + account;
    if (muted)
        m_muted.insert(key);
    else
        m_muted.remove(key);
    for (Grant &grant : m_grants) {
        if (grant.community != community || grant.account != account)
            continue;
        // Stored even when the room is not live; applyMute() reads it when the feed is next seen.
        grant.serverMuted = muted;
        if (const auto room = m_rooms.find(grant.room); room != m_rooms.end() && room->live)
            applyMute(*room, grant);
    }
}

void MediaAuthority::setServerDeafened(const QString &community, const QString &account, bool deafened)
{
    const QString key = community + u'|' + account;
    if (deafened)
        m_deafened.insert(key);
    else
        m_deafened.remove(key);
    for (Grant &grant : m_grants)
        if (grant.community == community && grant.account == account)
            grant.deafened = deafened;
    // Deafening concerns listening only: the seat and its microphone stay, and the sweep acts on
    // the handles.
    sweepListeners();
}

// Looks at each grant of a community again after rights or membership may have changed.
void MediaAuthority::recheck(const QString &community)
{
    if (community.isEmpty())
        return;
    // Only tokens are collected, as stillAllowed() may erase grants; each one is then looked up
    // afresh.
    QStringList tokens;
    for (const Grant &grant : std::as_const(m_grants))
        if (grant.community == community)
            tokens << grant.token;
    bool ended = false;
    for (const QString &token : tokens)
        if (const auto it = m_grants.find(token); it != m_grants.end() && !stillAllowed(*it))
            ended = true;
    if (ended)
        sweepListeners();
}

// Compares a grant with the account's present rights. It ends the grant when the account may no
// longer be there and otherwise adjusts speech and video in place. After false the reference
// passed in is dead.
bool MediaAuthority::stillAllowed(Grant &grant)
{
    const std::optional<QString> channel = channelOfRoom(grant.room);
    if (!channel || grant.community.isEmpty())
        return true; // a call's grant answers to the call
    // Copies, because the grant they come from may be erased a few lines below.
    const QString community = grant.community, account = grant.account, token = grant.token;
    MemberAccess access = m_core.accessOf(community, account);
    const qint64 bits = access.member() ? access.channel(*channel) : 0;
    // Both rights are needed: a member who may connect but no longer view the channel is put out
    // too. A non-member has no bits at all.
    if (!access.member() || m_core.isTimedOut(community, account) ||
        (bits & (kViewChannel | kConnect)) != (kViewChannel | kConnect)) {
        if (const auto room = m_rooms.find(grant.room); room != m_rooms.end())
            kickGrant(*room, grant);
        endGrant(token);
        // Only someone still in the community has a voice state to clear there.
        if (access.member() && m_core.community)
            m_core.community->voiceDisconnected(community, account, *channel);
        return false;
    }
    const bool speak = (bits & kSpeak) != 0, video = (bits & (kStream | kAdministrator)) != 0;
    // The seat is kept when only these rights change, so a member who loses speech is muted and
    // not thrown out.
    if (speak != grant.speak || video != grant.video) {
        const bool videoChanged = video != grant.video;
        grant.speak = speak;
        grant.video = video;
        if (const auto room = m_rooms.find(grant.room); room != m_rooms.end() && room->live)
            applyMute(*room, grant);
        if (videoChanged)
            publishedChanged(community, account);
    }
    return true;
}

// Goes by room and account alone, so unlike disconnect() it also reaches the grants of calls,
// which have no community.
void MediaAuthority::revoke(const QString &room, const QString &account)
{
    for (const QString &token : m_grants.keys()) {
        const Grant grant = m_grants.value(token);
        if (grant.room != room || grant.account != account)
            continue;
        if (const auto it = m_rooms.find(room); it != m_rooms.end())
            kickGrant(*it, grant);
        endGrant(token);
    }
    sweepListeners();
}

// For sound a server mute counts as well as the speak right; for video only the video right does.
// Without a grant the answer is no.
bool MediaAuthority::mayPublish(const QString &room, const QString &account, bool video) const
{
    for (const Grant &grant : m_grants)
        if (grant.room == room && grant.account == account)
            return video ? grant.video : grant.speak && !grant.serverMuted;
    return false;
}

void MediaAuthority::endRoom(const QString &room)
{
    destroyRoom(room);
}

void MediaAuthority::expire()
{
    const qint64 now = m_core.nowMs();
    for (const QString &token : m_grants.keys()) {
        const auto it = m_grants.find(token);
        if (it == m_grants.end() || it->expiresMs > now)
            continue;
        // A seat in use is not cut off at the end of its grant: if the account is still allowed,
        // the time starts again from now.
        if (!it->joined)
            endGrant(token);
        else if (stillAllowed(*it)) // a seat held past its grant's end is looked at again
            it->expiresMs = now + kGrantTtlMs;
    }
    // A used room goes with its last grant.
    QStringList unused;
    // Ending a grant elsewhere, as disconnect() does, leaves its room standing, so empty ones are
    // cleared here. Names are gathered first because destroyRoom() erases from this table.
    for (const Room &room : std::as_const(m_rooms))
        if (room.everUsed &&
            std::none_of(m_grants.cbegin(), m_grants.cend(), [&](const Grant &g) { return g.room == room.name; }))
            unused << room.name;
    for (const QString &name : unused)
        destroyRoom(name);
}

// Lists the seats now taken, without shares and without grants nobody has used yet.
QList<quint64> MediaAuthority::feedsOf(const QString &room) const
{
    QList<quint64> feeds;
    for (const Grant &grant : m_grants)
        if (grant.room == room && grant.joined)
            feeds << grant.feed;
    return feeds;
}

bool MediaAuthority::roomLive(const QString &room) const
{
    // value() reads a copy and adds no entry, so asking about an unknown room does not create one.
    return m_rooms.value(room).live;
}

} // namespace localsvc
