#include "media_authority.h"

#include <QRandomGenerator>
#include <QTimer>

#include "community_area.h"
#include "crypto.h"
#include "handler_support.h"
#include "media_rooms.h"
#include "permissions.h"
#include "service_core.h"

namespace localsvc {

namespace {

constexpr int kExpiryCheckMs = 30000;
constexpr int kRoomPublishers = 32;
constexpr int kAudioActivePackets = 50; // a second of 20 ms packets before "talking" changes
constexpr int kErrorRoomExists = 427;

// Server ids are JSON numbers: kept below 2^53 so every client reads them exactly.
quint64 randomServerId()
{
    return QRandomGenerator::system()->bounded(Q_UINT64_C(1), Q_UINT64_C(1) << 52);
}

std::string fieldText(const Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const Json &fieldOf(const Json &object, const char *key)
{
    static const Json none; // an absent member: null
    if (!object.is_object())
        return none;
    const auto it = object.find(key);
    return it != object.end() ? *it : none;
}

int pluginError(const Json &reply)
{
    if (!reply.is_object())
        return -1;
    const auto plugin = reply.find("plugindata");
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

MediaAuthority::MediaAuthority(Core &core, JanusEndpoints endpoints)
    : m_core(core), m_endpoints(std::move(endpoints)), m_key(crypto::randomBytes(32))
{}

MediaAuthority::~MediaAuthority() = default;

void MediaAuthority::start()
{
    if (!m_endpoints.configured() || m_link)
        return;
    m_link = std::make_unique<JanusLink>(m_endpoints);
    m_link->onUp = [this] { serverUp(); };
    m_link->onDown = [this] { serverDown(); };
    m_link->onEvent = [this](quint64 room, const Json &data) { roomEvent(room, data); };
    m_link->start();
    auto *expiry = new QTimer(this);
    expiry->setInterval(kExpiryCheckMs);
    connect(expiry, &QTimer::timeout, this, [this] { expire(); });
    expiry->start();
}

bool MediaAuthority::available() const
{
    return m_link && m_link->up();
}

QString MediaAuthority::serverUrl() const
{
    return m_endpoints.api.toString();
}

std::optional<Json> MediaAuthority::verify(const QString &envelope) const
{
    auto claims = crypto::verifyJwt(envelope, m_key);
    if (!claims || !(*claims)["exp"].is_number_integer() || (*claims)["exp"].get<qint64>() * 1000 <= m_core.nowMs())
        return std::nullopt;
    return claims;
}

HttpResponse MediaAuthority::grant(const GrantRequest &request, Json extra)
{
    if (!available())
        return mediaOff();
    Room &room = m_rooms[request.room];
    if (room.name.isEmpty()) {
        room.name = request.room;
        room.community = request.community;
        room.id = randomServerId();
        room.watcher = randomServerId();
        room.secret = crypto::randomToken(24);
    }
    Grant grant;
    grant.token = crypto::randomToken(24);
    grant.room = request.room;
    grant.community = request.community;
    grant.account = request.account;
    grant.feed = randomServerId();
    if (request.share)
        grant.shareFeed = randomServerId();
    grant.issuedMs = m_core.nowMs();
    grant.expiresMs = grant.issuedMs + kGrantTtlMs;
    grant.speak = request.speak;
    grant.serverMuted = request.serverMuted || m_muted.contains(request.community + u'|' + request.account);
    m_grants.insert(grant.token, grant);

    Json claims{{"sub", request.account.toStdString()},
                {"name", request.name.toStdString()},
                {"room", request.room.toStdString()},
                {"room_id", room.id},
                {"feed", grant.feed},
                {"grants",
                 {{"publish", request.speak}, {"subscribe", true}, {"data", true}, {"screen_share", request.share}}},
                {"iat", grant.issuedMs / 1000},
                {"exp", grant.expiresMs / 1000},
                {"janus", grant.token.toStdString()}};
    if (grant.shareFeed)
        claims["share_feed"] = grant.shareFeed;
    Json answer = std::move(extra);
    answer["token"] = crypto::signJwt(claims, m_key).toStdString();
    answer["url"] = serverUrl().toStdString();

    HttpResponse later;
    later.deferred = [self = QPointer<MediaAuthority>(this), name = request.room, token = grant.token,
                      answer](std::function<void(HttpResponse)> deliver) {
        if (!self || !self->m_rooms.contains(name)) {
            deliver(mediaOff());
            return;
        }
        self->ensureRoom(self->m_rooms[name], [self, token, answer, deliver](bool made) {
            if (!self || !made || !self->m_link) {
                deliver(mediaOff());
                return;
            }
            self->m_link->addToken(token, [answer, deliver](const Json &added) {
                deliver(janusKind(added) == "success" ? jsonResponse(200, answer) : mediaOff());
            });
        });
    };
    return later;
}

HttpResponse MediaAuthority::channelToken(Ctx &ctx)
{
    const QString room = ctx.text("room").value_or(QString());
    const QString name = ctx.text("username", false).value_or(QString()).left(64);
    const std::optional<QString> channelOf = channelOfRoom(room);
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
    return grant(GrantRequest{room, ctx.communityId, account, name.isEmpty() ? account : name, (bits & kSpeak) != 0,
                              false, (bits & (kStream | kAdministrator)) != 0});
}

void MediaAuthority::ensureRoom(Room &room, std::function<void(bool)> then)
{
    if (room.live) {
        then(true);
        return;
    }
    room.waiting.append(std::move(then));
    if (room.waiting.size() == 1)
        makeRoom(room.name);
}

void MediaAuthority::makeRoom(const QString &name)
{
    const auto finish = [this, name](bool made) {
        const auto it = m_rooms.find(name);
        if (it == m_rooms.end())
            return;
        it->live = made;
        for (const auto &waiter : std::exchange(it->waiting, {}))
            waiter(made);
    };
    Room &room = m_rooms[name];
    const Json create{{"request", "create"},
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
                      {"notify_joining", true}};
    m_link->roomRequest(room.id, create, [this, name, finish](const Json &created) {
        const int error = pluginError(created);
        if (janusKind(created) != "success" || (error != 0 && error != kErrorRoomExists)) {
            m_core.log(QStringLiteral("media: the room %1 could not be made").arg(name));
            finish(false);
            return;
        }
        const auto it = m_rooms.find(name);
        if (it == m_rooms.end())
            return;
        const Json join{{"request", "join"}, {"ptype", "publisher"}, {"room", it->id}, {"id", it->watcher}};
        m_link->roomRequest(it->id, join, [this, name, finish](const Json &joined) {
            finish(janusKind(joined) == "event" && pluginError(joined) == 0);
            const auto room = m_rooms.find(name);
            if (room == m_rooms.end() || !joined.is_object())
                return;
            // Whoever was already there (after a restart of this link) is looked at as if they came now.
            const Json &data = fieldOf(fieldOf(joined, "plugindata"), "data");
            for (const char *list : {"publishers", "attendees"})
                if (const Json &feeds = fieldOf(data, list); feeds.is_array())
                    for (const Json &feed : feeds)
                        feedSeen(*room, janusId(feed, "id"), fieldOf(feed, "streams"));
        });
    });
}

void MediaAuthority::serverUp()
{
    m_core.log(QStringLiteral("media: the media server is up at %1").arg(serverUrl()));
    ++m_serverStarts;
    const qint64 now = m_core.nowMs();
    for (auto it = m_grants.begin(); it != m_grants.end();) {
        if (it->expiresMs <= now && !it->joined) {
            it = m_grants.erase(it);
            continue;
        }
        m_link->addToken(it->token, {});
        ++it;
    }
    for (auto it = m_rooms.begin(); it != m_rooms.end(); ++it)
        if (!it->waiting.isEmpty() || it->everUsed ||
            std::any_of(m_grants.cbegin(), m_grants.cend(), [&](const Grant &g) { return g.room == it->name; }))
            ensureRoom(*it, [](bool) {});
}

void MediaAuthority::serverDown()
{
    m_core.log(QStringLiteral("media: the link to the media server was lost"));
    for (Room &room : m_rooms) {
        room.live = false;
        room.audioMids.clear();
        for (const auto &waiter : std::exchange(room.waiting, {}))
            waiter(false);
    }
    for (Grant &grant : m_grants)
        grant.joined = false;
}

MediaAuthority::Room *MediaAuthority::roomById(quint64 id)
{
    for (Room &room : m_rooms)
        if (room.id == id)
            return &room;
    return nullptr;
}

MediaAuthority::Grant *MediaAuthority::grantOfFeed(const QString &room, quint64 feed)
{
    for (Grant &grant : m_grants)
        if (grant.room == room && (grant.feed == feed || (grant.shareFeed && grant.shareFeed == feed)))
            return &grant;
    return nullptr;
}

void MediaAuthority::roomEvent(quint64 roomId, const Json &data)
{
    Room *room = roomById(roomId);
    if (!room)
        return;
    if (fieldText(data, "videoroom") == "destroyed") {
        room->live = false;
        return;
    }
    if (const quint64 joining = janusId(fieldOf(data, "joining"), "id"))
        feedSeen(*room, joining, Json::array());
    if (const Json &feeds = fieldOf(data, "publishers"); feeds.is_array())
        for (const Json &feed : feeds)
            feedSeen(*room, janusId(feed, "id"), fieldOf(feed, "streams"));
    if (const quint64 feed = janusId(data, "leaving"))
        feedGone(*room, feed, true);
    if (const quint64 feed = janusId(data, "kicked"))
        feedGone(*room, feed, false);
    if (const quint64 feed = janusId(data, "unpublished"))
        room->audioMids.remove(feed);
}

void MediaAuthority::feedSeen(Room &room, quint64 feed, const Json &streams)
{
    if (!feed || feed == room.watcher)
        return;
    Grant *grant = grantOfFeed(room.name, feed);
    if (!grant) {
        m_core.log(QStringLiteral("media: a feed no grant names came into %1; kicked").arg(room.name));
        kick(room, feed);
        return;
    }
    room.everUsed = true;
    // A share rides beside its account's seat: it neither takes the seat nor is muted with it.
    if (feed == grant->shareFeed)
        return;
    if (!grant->joined) {
        grant->joined = true;
        // The same account in the room again: its older feed goes.
        QStringList older;
        for (const Grant &other : std::as_const(m_grants))
            if (other.room == room.name && other.account == grant->account && other.feed != feed && other.joined)
                older << other.token;
        const QString account = grant->account;
        for (const QString &token : older) {
            kickGrant(room, m_grants.value(token));
            endGrant(token);
        }
        grant = grantOfFeed(room.name, feed);
        if (!grant)
            return;
    }
    QStringList mids;
    if (streams.is_array())
        for (const Json &stream : streams)
            if (fieldText(stream, "type") == "audio" && !fieldText(stream, "mid").empty() && fieldOf(stream, "disabled") != Json(true))
                mids << QString::fromStdString(fieldText(stream, "mid"));
    if (!mids.isEmpty())
        room.audioMids[feed] = mids;
    applyMute(room, *grant);
}

void MediaAuthority::feedGone(Room &room, quint64 feed, bool left)
{
    room.audioMids.remove(feed);
    if (Grant *share = grantOfFeed(room.name, feed); share && share->shareFeed == feed)
        return; // the share ended; the seat stays
    if (Grant *grant = grantOfFeed(room.name, feed); grant && grant->joined) {
        // As with a real server's token, a member who left may come back with the same grant
        // until it expires (the program keeps its grants); a kicked feed's grant ends.
        if (left)
            grant->joined = false;
        else
            endGrant(grant->token);
    }
    // The room waits while a grant may still bring someone in.
    const bool anyone =
        std::any_of(m_grants.cbegin(), m_grants.cend(), [&](const Grant &g) { return g.room == room.name; });
    if (!anyone && room.everUsed)
        destroyRoom(room.name);
}

void MediaAuthority::applyMute(Room &room, const Grant &grant)
{
    const bool mute = !grant.speak || grant.serverMuted;
    for (const QString &mid : room.audioMids.value(grant.feed))
        m_link->roomRequest(room.id,
                            Json{{"request", "moderate"},
                                 {"room", room.id},
                                 {"secret", room.secret.toStdString()},
                                 {"id", grant.feed},
                                 {"mid", mid.toStdString()},
                                 {"mute", mute}},
                            {});
}

void MediaAuthority::kick(Room &room, quint64 feed)
{
    if (!m_link || !room.live)
        return;
    m_link->roomRequest(
        room.id, Json{{"request", "kick"}, {"room", room.id}, {"secret", room.secret.toStdString()}, {"id", feed}}, {});
}

void MediaAuthority::kickGrant(Room &room, const Grant &grant)
{
    kick(room, grant.feed);
    if (grant.shareFeed)
        kick(room, grant.shareFeed);
}

void MediaAuthority::endGrant(const QString &token)
{
    if (m_grants.remove(token) && m_link)
        m_link->removeToken(token);
}

void MediaAuthority::destroyRoom(const QString &name)
{
    const auto it = m_rooms.find(name);
    if (it == m_rooms.end())
        return;
    for (const QString &token : m_grants.keys())
        if (m_grants.value(token).room == name)
            endGrant(token);
    if (m_link && it->live) {
        m_link->roomRequest(it->id, Json{{"request", "destroy"}, {"room", it->id}, {"secret", it->secret.toStdString()}},
                            {});
        m_link->dropRoom(it->id);
    }
    for (const auto &waiter : std::exchange(it->waiting, {}))
        waiter(false);
    m_rooms.erase(it);
}

void MediaAuthority::disconnect(const QString &community, const QString &account)
{
    for (const QString &token : m_grants.keys()) {
        const Grant grant = m_grants.value(token);
        if (grant.community != community || grant.account != account || community.isEmpty())
            continue;
        if (const auto room = m_rooms.find(grant.room); room != m_rooms.end())
            kickGrant(*room, grant);
        endGrant(token);
    }
}

void MediaAuthority::moved(const QString &community, const QString &account, const QString &fromChannel)
{
    const QString room = QStringLiteral("channel_") + fromChannel;
    const qint64 movedMs = m_core.nowMs();
    QTimer::singleShot(m_moveGraceMs, this, [this, community, account, fromChannel, room, movedMs] {
        if (m_core.community && m_core.community->voiceChannelOf(community, account) == fromChannel)
            return; // moved back meanwhile
        for (const QString &token : m_grants.keys()) {
            const Grant grant = m_grants.value(token);
            if (grant.room != room || grant.account != account || grant.issuedMs > movedMs)
                continue;
            if (const auto it = m_rooms.find(room); it != m_rooms.end())
                kickGrant(*it, grant);
            endGrant(token);
        }
    });
}

void MediaAuthority::setServerMuted(const QString &community, const QString &account, bool muted)
{
    const QString key = community + u'|' + account;
    if (muted)
        m_muted.insert(key);
    else
        m_muted.remove(key);
    for (Grant &grant : m_grants) {
        if (grant.community != community || grant.account != account)
            continue;
        grant.serverMuted = muted;
        if (const auto room = m_rooms.find(grant.room); room != m_rooms.end() && room->live)
            applyMute(*room, grant);
    }
}

void MediaAuthority::endRoom(const QString &room)
{
    destroyRoom(room);
}

void MediaAuthority::expire()
{
    const qint64 now = m_core.nowMs();
    for (const QString &token : m_grants.keys()) {
        const Grant grant = m_grants.value(token);
        if (grant.expiresMs <= now && !grant.joined)
            endGrant(token);
    }
    // A used room goes with its last grant.
    QStringList unused;
    for (const Room &room : std::as_const(m_rooms))
        if (room.everUsed &&
            std::none_of(m_grants.cbegin(), m_grants.cend(), [&](const Grant &g) { return g.room == room.name; }))
            unused << room.name;
    for (const QString &name : unused)
        destroyRoom(name);
}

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
    return m_rooms.value(room).live;
}

} // namespace localsvc
