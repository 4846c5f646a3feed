/*
 * Plays one game beside the driver's voice room, with JSON commands in place of the game's page.
 * An open command builds the game's adapter, loads it, then joins it to a port and a controller;
 * from then on each change of the voice record runs sync(), which hands the controller the room's
 * players and data link. What the port sends to the page comes back through sayPage() as event
 * lines, and page commands go into the port the other way. The controller holds references to
 * adapter and port, so close() takes the three down in a fixed order.
 */
#include "activity_member.h"

#include "core/activities/activity_adapter.h"
#include "core/activities/activity_catalogue.h"
#include "core/activities/activity_controller.h"
#include "core/activities/chess_adapter.h"
#include "core/activities/game_server.h"
#include "core/activities/kesso_trail_adapter.h"
#include "core/activities/tivro_dash_adapter.h"
#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/home/open_community.h"
#include "core/media/room/data_topics.h"
#include "core/voice/voice_engine.h"
#include "core/voice_view/bubble_link.h"

namespace e2e {

namespace {

QString activityText(const Json &object, const char *key)
{
    const Json *value = json::member(object, key);
    return value ? json::text(*value).value_or(QString()) : QString();
}

// Holds the client for as long as its request runs.
QCoro::Task<Json> requestOn(std::shared_ptr<ApiClient> client, QByteArray verb, QString path,
                            activities::GameServer::Query query, std::optional<Json> body)
{
    // Thrown inside the coroutine, so it reaches the caller at its co_await, not at the call.
    if (!client)
        throw std::runtime_error("no server for the call");
    // Only GET carries the query and only the final branch the body; a verb other than GET and
    // DELETE goes out as a post.
    if (verb == "GET")
        co_return co_await client->get(std::move(path), std::move(query));
    if (verb == "DELETE")
        co_return co_await client->del(std::move(path));
    co_return co_await client->post(std::move(path), std::move(body));
}

} // namespace

ActivityMember::ActivityMember(SessionContext &session, voice::VoiceEngine &engine,
                               std::function<void(const Json &)> say, QObject *parent)
    : QObject(parent), m_session(session), m_engine(engine), m_say(std::move(say))
{
    connect(&m_engine.voiceState(), &voice::VoiceStateRecord::changed, this, [this] { sync(); });
}

ActivityMember::~ActivityMember()
{
    close();
}

// Gives nullptr for an activity without a branch here, which command() answers with "ok":false.
// The channel id is read once, at the open.
std::unique_ptr<activities::ActivityAdapter> ActivityMember::makeAdapter(const activities::VoiceActivity &activity)
{
    const QString channelId = m_engine.state().channelId().value_or(QString());
    // The server of the driver's call.
    SessionContext *session = &m_session;
    activities::GameServer server;
    // The client is looked up at each request, not at the open, so a request goes to the community
    // that is open at that moment.
    server.request = [session](QByteArray verb, QString path, activities::GameServer::Query query,
                               std::optional<Json> body) {
        return requestOn(session->api().clientFor(home::openCommunity(session->api())), std::move(verb),
                         std::move(path), std::move(query), std::move(body));
    };
    const QLatin1String id(activity.id);
    if (id == QLatin1String("chess"))
        return std::make_unique<activities::ChessAdapter>(
            m_session.chessAttested(), channelId,
            [server](QString path, Json body) { return server.request("POST", std::move(path), {}, std::move(body)); });
    if (id == QLatin1String("tivrodash")) {
        // The driver's page picks no song of its own; it rides the ones the others picked.
        activities::TivroDashAdapter::Options o;
        o.channelId = channelId;
        o.pickSong =
            [](activities::TivroDashAdapter::Previewing) -> QCoro::Task<std::optional<activities::TivroDashChoice>> {
            co_return std::nullopt;
        };
        // Takes a copy of m_say, so the callback does not reach back into this object.
        o.showError = [say = m_say](const QString &code) { say(Json{{"event", "activity_error"}, {"code", code}}); };
        return std::make_unique<activities::TivroDashAdapter>(activities::TivroDashApi(server), std::move(o));
    }
    if (id == QLatin1String("kessotrail")) {
        activities::KessoTrailAdapter::Options o;
        o.channelId = channelId;
        return std::make_unique<activities::KessoTrailAdapter>(activities::KessoTrailApi(server), std::move(o));
    }
    return nullptr;
}

QCoro::Task<> ActivityMember::command(QString cmd, Json command)
{
    async::OwnerGuard owner(this);
    if (cmd == QLatin1String("activity_open")) {
        // The old game goes before the new one is looked up, so an unknown activity also leaves no
        // game open.
        close();
        const QString id = activityText(command, "activity");
        const activities::VoiceActivity *activity = activities::voiceActivityById(id);
        std::unique_ptr<activities::ActivityAdapter> adapter = activity ? makeAdapter(*activity) : nullptr;
        if (!adapter) {
            m_say(Json{{"event", "activity_opened"}, {"activity", id}, {"ok", false}});
            co_return;
        }
        co_await adapter->load();
        // The load may outlast this object; after a failed check no member may be touched.
        if (!owner)
            co_return;
        // Closes again because another open may have finished during the load: if B was installed
        // while A was loading, A's return here takes B down before it moves in.
        close();
        m_activity = activity;
        m_adapter = std::move(adapter);
        m_port = std::make_unique<activities::ActivityPort>();
        activities::ActivityController::Options o;
        o.activity = id;
        o.speech = activity->speech;
        o.language = [] { return QStringLiteral("en"); };
        o.track = [say = m_say](const QString &name, const Json &props) {
            say(Json{{"event", "activity_track"}, {"name", name}, {"props", props}});
        };
        // The controller gets references to the adapter and the port, so both have to be in their
        // members before this line and stay there until it is reset.
        m_controller = std::make_unique<activities::ActivityController>(std::move(o), *m_adapter, *m_port);
        m_port->attach([this](const QString &text) { sayPage(text); });
        sync();
        m_say(Json{{"event", "activity_opened"}, {"activity", id}, {"ok", true}});
    } else if (cmd == QLatin1String("activity_page")) {
        // "message" wins over "raw" when both are given. With no game open nothing is delivered,
        // and the answer below still comes.
        if (m_port) {
            if (const Json *message = json::member(command, "message"))
                m_port->receive(*message);
            else if (const Json *raw = json::member(command, "raw"))
                m_port->receive(*raw);
        }
        m_say(Json{{"event", "activity_posted"}});
    } else if (cmd == QLatin1String("activity_close")) {
        close();
        m_say(Json{{"event", "activity_closed"}});
    } else {
        m_say(Json{{"event", "error"}, {"what", "unknown command"}});
    }
}

void ActivityMember::close()
{
    if (m_controller)
        m_controller->dispose();
    else if (m_adapter)
        m_adapter->dispose();
    // The controller goes first since it refers to the other two; clearing m_linkedRoom makes the
    // next game's first sync() set a link of its own.
    m_controller.reset();
    m_adapter.reset();
    m_port.reset();
    m_activity = nullptr;
    m_linkedRoom.clear();
}

void ActivityMember::sync()
{
    // The voice record also changes while no game is open.
    if (!m_controller)
        return;
    const voice::VoiceSessionState &s = m_engine.state();
    QList<activities::ActivityPlayer> players;
    QString me;
    for (const voice::VoiceParticipant &p : s.participants) {
        if (p.identity.startsWith(QLatin1String("bot:")))
            continue;
        activities::ActivityPlayer player;
        player.id = p.identity;
        player.name = p.name.isEmpty() ? p.identity : p.name;
        player.color = QStringLiteral("#4fc3f7");
        players.append(player);
        if (p.local) {
            me = p.identity;
            m_controller->setSelf(player);
        }
    }
    media::room::DataTopics *topics = m_engine.roomTopics();
    QObject *room = topics ? topics->dataOwner() : nullptr;
    // The link is remade when the room object differs or the controller has none yet. A mere
    // change of members keeps the present link. m_linkedRoom is a QPointer, so a destroyed room
    // reads as null and not as a stale address.
    if (room != m_linkedRoom.data() || (room && !m_controller->hasLink())) {
        m_linkedRoom = room;
        m_controller->setLink(
            room ? std::make_unique<voice_view::LiveKitActivityLink>(*topics, QString::fromLatin1(m_activity->topic))
                 : nullptr,
            me);
    }
    m_controller->setPlayers(players);
}

void ActivityMember::sayPage(const QString &text)
{
    const auto value = json::parse(text.toUtf8());
    if (!value)
        return;
    // A batch such as [a, b] becomes two lines, a then b; text that does not parse was dropped
    // above.
    if (value->is_array()) {
        for (const Json &m : *value)
            m_say(Json{{"event", "activity_page"}, {"message", m}});
        return;
    }
    m_say(Json{{"event", "activity_page"}, {"message", *value}});
}

} // namespace e2e
