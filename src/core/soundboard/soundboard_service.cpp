/*
 * Links the server's soundboard to the local player. REST calls load and change a board, while
 * play() only sends a request over the socket; the sound starts when the server's
 * soundboard_played event comes back and onPlayed() finds the sound, shows it as playing and,
 * inside the same call, hands it to the player. attach() and detach() count the users of a server,
 * and its socket subscriptions live between the first and the last of them. Coroutines hold a
 * QPointer to the service and check it after a wait before they touch members again.
 */
#include "core/soundboard/soundboard_service.h"

#include <QDateTime>
#include <QUrl>

#include <chrono>
#include <vector>

#include "core/api/api_client.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/models/member.h"
#include "core/soundboard/default_sounds.h"
#include "core/soundboard/soundboard_player.h"

namespace soundboard {

namespace {

void serviceLog(const QString &line)
{
    qCInfo(lcMedia).noquote() << QStringLiteral("soundboard: ") + line;
}

QString jsonText(const Json &event, const char *key)
{
    // Checked first because a const lookup of a missing key is not allowed.
    if (!event.is_object() || !event.contains(key))
        return {};
    const Json &v = event[key];
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    // Ids may come as numbers; 42 gives "42" and so compares equal to a text id.
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    return {};
}

// A path segment of an id that came from elsewhere: never a second segment or a query.
QString segment(const QString &id)
{
    // "a/b?c" becomes "a%2Fb%3Fc".
    return QString::fromUtf8(QUrl::toPercentEncoding(id));
}

QString pathOf(const char *prefix, const QString &id)
{
    // Only the id is encoded, so the prefix keeps its slashes. An empty id gives the prefix alone,
    // as load() and upload() use it.
    return QString::fromLatin1(prefix) + segment(id);
}

ApiClient::Fields uploadFields(const QString &name, const QString &emoji, qint64 startMs, qint64 endMs,
                               const std::optional<QString> &channelId)
{
    ApiClient::Fields fields{{QStringLiteral("name"), name},
                             {QStringLiteral("emoji"), emoji},
                             {QStringLiteral("start_ms"), QString::number(startMs)},
                             {QStringLiteral("end_ms"), QString::number(endMs)}};
    // Without a channel the field is left out, not sent empty.
    if (channelId)
        fields.push_back({QStringLiteral("channel_id"), *channelId});
    return fields;
}

} // namespace

std::optional<QString> mimeForFilename(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    // Takes what follows the last dot, in lower case: "Clip.Final.MP3" gives audio/mpeg, while
    // "clip." has an empty ending and gives none.
    const QString ext = fileName.mid(dot + 1).toLower();
    static const QHash<QString, QString> types{{QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
                                               {QStringLiteral("wav"), QStringLiteral("audio/wav")},
                                               {QStringLiteral("ogg"), QStringLiteral("audio/ogg")},
                                               {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
                                               {QStringLiteral("aac"), QStringLiteral("audio/aac")}};
    const auto it = types.find(ext);
    if (it == types.end())
        return std::nullopt;
    return it.value();
}

// One attached server: how many asked for it, and its subscriptions on the socket that serves it.
struct SoundboardService::Binding
{
    int count = 0;
    std::vector<reactive::Subscription> subscriptions;
    // Weak, so that a binding does not keep a closed socket alive; rebind() compares it with the
    // socket now in use.
    std::weak_ptr<WsClient> socket;

    // Leaves `count` alone, since bind() calls this to move a server to another socket while its
    // users stay attached.
    void cancel()
    {
        for (reactive::Subscription &s : subscriptions)
            s.cancel();
        subscriptions.clear();
        socket.reset();
    }
};

SoundboardService::SoundboardService(TimerSource &timers, Wiring wiring, SoundboardPlayer &player, QObject *parent)
    : QObject(parent), m_timers(timers), m_wiring(std::move(wiring)), m_player(player)
{}

SoundboardService::~SoundboardService()
{
    dispose();
}

std::optional<QString> SoundboardService::apiUrlOf(const QString &serverId) const
{
    // An address given to rememberApiUrl() goes before the one from the wiring.
    if (const auto it = m_apiUrls.constFind(serverId); it != m_apiUrls.cend())
        return *it;
    return m_wiring.apiUrlOf ? m_wiring.apiUrlOf(serverId) : std::nullopt;
}

void SoundboardService::rememberApiUrl(const QString &serverId, const QString &apiUrl)
{
    if (serverId.isEmpty() || apiUrl.isEmpty() || m_apiUrls.value(serverId) == apiUrl)
        return;
    m_apiUrls.insert(serverId, apiUrl);
    // The address decides which socket serves a server, so attached servers may have to move.
    rebind();
}

// Takes the id by value because the coroutine can outlive the caller's string. An unknown server
// is looked up once more after the server list has arrived; if it is still unknown, the exception
// reaches whoever awaits the task.
QCoro::Task<std::shared_ptr<ApiClient>> SoundboardService::api(QString serverId)
{
    QPointer<SoundboardService> self(this);
    std::optional<QString> url = apiUrlOf(serverId);
    if ((!url || url->isEmpty()) && m_wiring.waitForServers) {
        co_await m_wiring.waitForServers();
        // m_wiring belongs to the service and must not be read once that is gone.
        if (!self)
            throw std::runtime_error("soundboard: gone");
        url = apiUrlOf(serverId);
    }
    if (!url || url->isEmpty())
        throw std::runtime_error(("unknown server " + serverId).toStdString());
    co_return m_wiring.apiClientFor(*url);
}

std::shared_ptr<WsClient> SoundboardService::socketFor(const QString &serverId) const
{
    const std::optional<QString> url = apiUrlOf(serverId);
    if (!url || url->isEmpty())
        return nullptr;
    if (m_wiring.voiceSocket) {
        // The voice call's socket is preferred when its base URL equals the server's exactly;
        // otherwise the community socket is taken on the same condition.
        std::shared_ptr<WsClient> voice = m_wiring.voiceSocket();
        if (voice && voice->baseUrl() == *url)
            return voice;
    }
    if (m_wiring.communitySocket && m_wiring.communitySocketUrl && m_wiring.communitySocketUrl() == *url)
        return m_wiring.communitySocket();
    return nullptr;
}

QCoro::Task<SoundboardState> SoundboardService::load(QString serverId)
{
    QPointer<SoundboardService> self(this);
    std::shared_ptr<ApiClient> client = co_await api(serverId);
    const QString path = pathOf("/soundboard", QString());
    const Json body = co_await client->get(path);
    // Parsed before the cache is touched, so a failed load keeps the board cached earlier.
    SoundboardState state = SoundboardState::fromJson(body);
    if (self) {
        // Stored before m_loaded reports it, so that a listener asking cached() gets the new
        // board. The caller receives the board even when the service has gone.
        m_cache.insert(serverId, state);
        m_loaded.add(serverId);
    }
    co_return state;
}

std::optional<SoundboardState> SoundboardService::cached(const QString &serverId) const
{
    const auto it = m_cache.find(serverId);
    if (it == m_cache.end())
        return std::nullopt;
    return it.value();
}

void SoundboardService::play(const QString &serverId, const QString &channelId, const QString &soundId)
{
    // Nothing is played or shown here; that waits for the soundboard_played event, also for the
    // member's own sounds.
    const std::shared_ptr<WsClient> socket = socketFor(serverId);
    if (!socket)
        throw SoundboardNotConnected();
    try {
        socket->send(Json{{"type", "soundboard_play"}, {"channel_id", channelId}, {"sound_id", soundId}});
    } catch (const WsStateError &) {
        // A socket that refuses to send looks the same to the caller as having none.
        throw SoundboardNotConnected();
    }
}

QCoro::Task<> SoundboardService::upload(QString serverId, QByteArray bytes, QString fileName, QString contentType,
                                        QString name, QString emoji, qint64 startMs, qint64 endMs,
                                        std::optional<QString> channelId)
{
    // Like the other changing calls below, this leaves m_cache as it is; a later load() brings the
    // new state.
    std::shared_ptr<ApiClient> client = co_await api(serverId);
    ApiClient::Fields fields = uploadFields(name, emoji, startMs, endMs, channelId);
    const QString path = pathOf("/soundboard", QString());
    std::optional<QString> type;
    // An empty content type is passed on as none.
    if (!contentType.isEmpty())
        type = contentType;
    co_await client->uploadFile(path, std::move(bytes), std::move(fileName), std::move(type), std::move(fields));
}

QCoro::Task<> SoundboardService::rename(QString serverId, QString soundId, QString name, QString emoji)
{
    std::shared_ptr<ApiClient> client = co_await api(serverId);
    const QString path = pathOf("/soundboard/", soundId);
    Json body = Json::object();
    body["name"] = name;
    body["emoji"] = emoji;
    co_await client->patch(path, std::move(body));
}

QCoro::Task<> SoundboardService::remove(QString serverId, QString soundId)
{
    std::shared_ptr<ApiClient> client = co_await api(serverId);
    const QString path = pathOf("/soundboard/", soundId);
    co_await client->del(path);
}

QCoro::Task<> SoundboardService::setDefaultHidden(QString serverId, QString soundId, bool hidden)
{
    std::shared_ptr<ApiClient> client = co_await api(serverId);
    // The id is encoded whole: "vebrin:ding" travels as "vebrin%3Ading".
    const QString path = pathOf("/soundboard/defaults/", soundId);
    Json body = Json::object();
    body["hidden"] = hidden;
    co_await client->put(path, std::move(body));
}

QCoro::Task<> SoundboardService::setBlocked(QString serverId, QString userId, bool blocked)
{
    std::shared_ptr<ApiClient> client = co_await api(serverId);
    const QString path = pathOf("/soundboard/blocks/", userId);
    Json body = Json::object();
    body["blocked"] = blocked;
    co_await client->put(path, std::move(body));
}

void SoundboardService::attach(const QString &serverId)
{
    if (m_disposed)
        return;
    // A reference into the map, so nothing run before the last use of it may add or remove a
    // binding; bind() does neither.
    std::shared_ptr<Binding> &binding = m_bindings[serverId];
    if (!binding) {
        binding = std::make_shared<Binding>();
        // Only the first user subscribes. Without a socket yet, the binding stays empty until
        // rebind() finds one.
        bind(serverId, *binding);
    }
    ++binding->count;
}

void SoundboardService::detach(const QString &serverId)
{
    const auto it = m_bindings.find(serverId);
    if (it == m_bindings.end())
        return;
    // Two calls of attach() need two of detach() before the subscriptions end. Servers that are
    // not attached are ignored above.
    if (--it.value()->count > 0)
        return;
    it.value()->cancel();
    m_bindings.erase(it);
}

void SoundboardService::rebind()
{
    for (auto it = m_bindings.begin(); it != m_bindings.end(); ++it) {
        const std::shared_ptr<WsClient> now = socketFor(it.key());
        // Skips a binding already on the right socket, or one that has neither socket nor
        // subscriptions. If the old socket has died and there is no new one, both sides are null,
        // but leftover subscriptions still send it through bind() to be cleared.
        if (now == it.value()->socket.lock() && (now || it.value()->subscriptions.empty()))
            continue;
        bind(it.key(), *it.value());
    }
}

void SoundboardService::bind(const QString &serverId, Binding &binding)
{
    // Dropping the old subscriptions first keeps an event from being handled twice after a rebind.
    binding.cancel();
    const std::shared_ptr<WsClient> socket = socketFor(serverId);
    if (!socket)
        return;
    binding.socket = socket;
    binding.subscriptions.push_back(
        socket->on(QStringLiteral("soundboard_played")).listen(this, [this, serverId](const Json &event) {
            // Runs detached, because finding the sound may need a request and playing it lasts the
            // whole window.
            async::detach(this, onPlayed(serverId, SoundboardPlayed::fromJson(event)), "soundboard played");
        }));
    // These events only report that something changed; their content is not read.
    for (const char *type : {"soundboard_updated", "soundboard_block", "roles_updated"}) {
        binding.subscriptions.push_back(
            socket->on(QString::fromLatin1(type)).listen(this, [this, serverId](const Json &) {
                m_changed.add(serverId);
            }));
    }
    // The user id is asked for at each event, not when binding, so a change of user needs no new
    // binding. While no user is known, no event matches.
    const auto mine = [this](const Json &event) {
        const QString me = m_wiring.currentUserId ? m_wiring.currentUserId() : QString();
        return !me.isEmpty() && jsonText(event, "user_id") == me;
    };
    binding.subscriptions.push_back(
        socket->on(QStringLiteral("member_timed_out")).listen(this, [this, serverId, mine](const Json &event) {
            if (mine(event))
                setTimeout(serverId, MemberTimeout::tryParse(event));
        }));
    binding.subscriptions.push_back(
        socket->on(QStringLiteral("member_timeout_cleared")).listen(this, [this, serverId, mine](const Json &event) {
            if (mine(event))
                setTimeout(serverId, std::nullopt);
        }));
    // Updates of other members are ignored; one about the member's own record counts as a change
    // of the board.
    binding.subscriptions.push_back(
        socket->on(QStringLiteral("member_updated")).listen(this, [this, serverId](const Json &event) {
            const QString me = m_wiring.currentUserId ? m_wiring.currentUserId() : QString();
            if (!me.isEmpty() && jsonText(event, "user_id") == me)
                m_changed.add(serverId);
        }));
}

QCoro::Task<std::optional<SoundboardSound>> SoundboardService::resolve(QString serverId, QString soundId)
{
    // The cache comes first as it costs no request. A miss is not final: the sound may have been
    // added since the last load.
    if (const std::optional<SoundboardState> state = cached(serverId)) {
        if (std::optional<SoundboardSound> s = state->find(soundId))
            co_return s;
    }
    // Finds built-ins that are hidden or whose board was not loaded, without asking the server.
    if (std::optional<SoundboardSound> s = defaultSound(soundId))
        co_return s;
    std::optional<SoundboardState> fresh;
    try {
        fresh = co_await load(serverId);
    } catch (...) {
        serviceLog(QStringLiteral("could not load the soundboard of ") + serverId);
    }
    std::optional<SoundboardSound> found;
    if (fresh)
        found = fresh->find(soundId);
    co_return found;
}

QCoro::Task<> SoundboardService::onPlayed(QString serverId, SoundboardPlayed event)
{
    QPointer<SoundboardService> self(this);
    const std::optional<SoundboardSound> sound = co_await resolve(serverId, event.soundId);
    if (!self || m_disposed || !sound)
        co_return;
    // Judged after the lookup, so a call joined or left meanwhile counts as it stands now. Outside
    // the call the sound is shown but not heard.
    const bool inCall = m_call && m_call->serverId == serverId && m_call->channelId == event.channelId;
    // Marks this play as the user's latest. If a user starts A as 1 and B as 2 before A ends, the
    // end of A finds 2 stored and leaves B's entry in place.
    const qint64 generation = ++m_counter;
    const QString userId = event.userId;
    m_generations.insert(userId, generation);
    if (const std::shared_ptr<TimerHandle> old = m_clearTimers.take(userId))
        old->cancel();
    // The map is copied, changed and set as a whole, so the stored value is replaced in one step.
    // A user has one entry; a new sound takes the place of the old.
    QHash<QString, SoundboardPlaying> map = m_nowPlaying.value();
    map.insert(userId, SoundboardPlaying{serverId, sound->id, sound->name});
    m_nowPlaying.set(map);
    // Clears the entry when the window has passed, which is what ends it for members outside the
    // call.
    m_clearTimers.insert(userId, m_timers.start(this, std::chrono::milliseconds(std::max<qint64>(0, sound->duration())),
                                                [this, userId, generation] { clearEntry(userId, generation); }));
    if (!inCall)
        co_return;
    double volume = kDefaultVolume;
    bool muted = false;
    if (m_wiring.deviceSettings) {
        // Read anew for each sound, so a changed setting applies from the next one. Each read is a
        // wait, hence the check after it.
        volume = co_await SoundboardPlayer::loadVolume(*m_wiring.deviceSettings);
        if (!self)
            co_return;
        muted = co_await SoundboardPlayer::loadMuted(*m_wiring.deviceSettings);
        if (!self)
            co_return;
    }
    co_await m_player.play(*sound, m_deafened, muted, volume);
    // Ends the entry early when the play was stopped; if the timer came first, this does nothing.
    if (self)
        clearEntry(userId, generation);
}

void SoundboardService::clearEntry(const QString &userId, qint64 generation)
{
    // -1 stands for a user without an entry, so the second of two calls for the same play returns
    // here.
    if (m_disposed || m_generations.value(userId, -1) != generation)
        return;
    m_generations.remove(userId);
    if (const std::shared_ptr<TimerHandle> timer = m_clearTimers.take(userId))
        timer->cancel();
    QHash<QString, SoundboardPlaying> map = m_nowPlaying.value();
    map.remove(userId);
    m_nowPlaying.set(map);
}

void SoundboardService::setCallState(std::optional<SoundboardCall> call, bool deafened)
{
    // A call left (or swapped for another) takes its sounds with it.
    const bool callLeft = m_call && call != m_call;
    // Worked out before m_call is overwritten below. Joining from no call is a change but leaves
    // no call, so it stops no sounds.
    const bool changed = call != m_call;
    m_call = std::move(call);
    // Only the switch from hearing to deafened stops sounds; repeating the state does not.
    const bool deafenedNow = deafened && !m_deafened;
    m_deafened = deafened;
    if (deafenedNow || callLeft)
        stopSounds();
    // Reported last, when the new call is stored and the old call's sounds have been told to stop.
    if (changed)
        m_callChanged.add(bool(m_call));
}

qint64 SoundboardService::nowMs() const
{
    return m_wiring.nowMs ? m_wiring.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

QCoro::Task<> SoundboardService::loadTimeout(QString serverId)
{
    QPointer<SoundboardService> self(this);
    std::optional<MemberTimeout> timeout;
    try {
        std::shared_ptr<ApiClient> client = co_await api(serverId);
        const Json me = co_await client->get(QStringLiteral("/members/me"));
        timeout = Member::fromJson(me).timeout();
    } catch (...) {
        serviceLog(QStringLiteral("timeout lookup on ") + serverId +
                   QStringLiteral(" failed: ") + async::describe(std::current_exception()));
    }
    if (self && !m_disposed)
        setTimeout(serverId, timeout);
}

void SoundboardService::setTimeout(const QString &serverId, std::optional<MemberTimeout> timeout)
{
    // Taken before the change, to compare with the state afterwards.
    const bool before = timedOut(serverId);
    if (const std::shared_ptr<TimerHandle> old = m_timeoutTimers.take(serverId))
        old->cancel();
    // A timeout that has already run out is treated as none.
    if (timeout && !timeout->hasExpired(nowMs()))
        m_timeouts.insert(serverId, *timeout);
    else
        m_timeouts.remove(serverId);
    armTimeout(serverId);
    // A given timeout is reported even when the member was already timed out, since its end may
    // have moved.
    if (before != timedOut(serverId) || timeout)
        m_timeoutChanged.add(serverId);
}

// Waits out the timeout in steps the platform's timers can count, then ends it.
void SoundboardService::armTimeout(const QString &serverId)
{
    const auto it = m_timeouts.constFind(serverId);
    if (it == m_timeouts.cend() || m_disposed)
        return;
    // Worked out from the clock at every step, so late timers do not add up to a late end.
    const std::chrono::milliseconds left = it->remaining(nowMs());
    if (left <= std::chrono::milliseconds::zero()) {
        m_timeouts.remove(serverId);
        m_timeoutChanged.add(serverId);
        return;
    }
    // With two and a half steps left it waits one step, another and then the half, after which
    // nothing remains and the branch above ends the timeout.
    m_timeoutTimers.insert(serverId, m_timers.start(this, std::min(left, kTimeoutStep), [this, serverId] {
        // The fired timer's handle goes first, as armTimeout() may store the next one under the
        // same key.
        m_timeoutTimers.remove(serverId);
        armTimeout(serverId);
    }));
}

void SoundboardService::stopSounds()
{
    m_player.stopAll();
}

// Ends subscriptions, timers and sounds; a second call does nothing, so an explicit dispose() and
// the destructor can both run. The player is used here and must therefore outlive the service.
void SoundboardService::dispose()
{
    if (m_disposed)
        return;
    // Set before the rest, so that an onPlayed() resumed by the stopping sounds finds it and
    // clearEntry() leaves the map alone.
    m_disposed = true;
    for (const std::shared_ptr<Binding> &b : std::as_const(m_bindings))
        b->cancel();
    m_bindings.clear();
    for (const std::shared_ptr<TimerHandle> &t : std::as_const(m_clearTimers)) {
        if (t)
            t->cancel();
    }
    m_clearTimers.clear();
    for (const std::shared_ptr<TimerHandle> &t : std::as_const(m_timeoutTimers))
        if (t)
            t->cancel();
    m_timeoutTimers.clear();
    m_player.stopAll();
}

} // namespace soundboard
