/*
 * Carries messages between a page and the program through a port that keeps texts until a sink is
 * attached. The page's "ready" leads to "init" once the local player is known; until then the
 * setters only store state, which "init" then delivers. Later changes go out as single messages.
 * Incoming messages are offered to the relay first, then sorted by "t" into start-up, adapter
 * calls and analytics. After dispose() nothing from the page is acted on.
 */
#include "core/activities/activity_controller.h"

#include "core/activities/activity_adapter.h"
#include "core/activities/activity_protocol.h"
#include "core/activities/activity_relay.h"
#include "core/voice_view/bubble_link.h"

namespace activities {

namespace {
QString kindOf(const Json &message)
{
    const Json *t = json::member(message, "t");
    return t && t->is_string() ? QString::fromStdString(t->get<std::string>()) : QString();
}
} // namespace

void ActivityPort::post(const Json &message)
{
    QString text = json::dumpText(message);
    if (m_sink) {
        m_sink(text);
        return;
    }
    // Only the latest speech levels and player list mean anything to a page that is not there yet.
    QString kind = kindOf(message);
    if (kind == QLatin1String("speech") || kind == QLatin1String("players"))
        std::erase_if(m_pending, [&](const Waiting &w) { return w.kind == kind; });
    m_pending.push_back({std::move(kind), std::move(text)});
    while (int(m_pending.size()) > kMaxPending)
        m_pending.pop_front();
}

void ActivityPort::attach(Sink sink)
{
    m_sink = std::move(sink);
    if (!m_sink)
        return;
    // Taking the whole queue first leaves m_pending empty before the first text is delivered, so a
    // nested attach cannot send the same texts twice. The texts go out in the order they were
    // posted.
    std::deque<Waiting> waiting;
    waiting.swap(m_pending);
    for (const Waiting &w : waiting)
        m_sink(w.text);
}

void ActivityPort::receive(const Json &raw)
{
    auto message = decodeActivityMessage(raw);
    if (message && m_onMessage)
        m_onMessage(*message);
}

// The adapter and the port are held by reference and are used again in dispose(), so both must
// outlive the controller.
ActivityController::ActivityController(Options options, ActivityAdapter &adapter, ActivityPort &port)
    : m_o(std::move(options)), m_adapter(adapter), m_port(port)
{
    m_port.setOnMessage([this](const Json &m) { fromPage(m); });
    m_adapter.attach([this](const Json &m) { m_port.post(m); });
}

ActivityController::~ActivityController()
{
    dispose();
}

std::chrono::microseconds ActivityController::now() const
{
    if (m_o.clock)
        return m_o.clock();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

void ActivityController::fromPage(const Json &message)
{
    if (m_disposed)
        return;
    // A message the relay accepts stops here; without a link every message goes on to the checks
    // below.
    if (m_relay && m_relay->fromPage(message))
        return;
    const QString kind = kindOf(message);
    if (kind == QLatin1String("ready")) {
        // A page that reloads says "ready" again, so readiness is withdrawn until a new "init" has
        // gone out. If the local player is still unknown, m_initPending stays set and setSelf()
        // completes the start.
        m_ready = false;
        m_initPending = true;
        init();
    } else if (kind == QLatin1String("x")) {
        const Json *name = json::member(message, "name");
        if (!name || !name->is_string())
            return;
        const QString text = QString::fromStdString(name->get<std::string>());
        // This name is handled by the host and does not reach the adapter, even when no callback
        // is set.
        if (text == QLatin1String("fullscreen.exit")) {
            if (m_o.onExitFullscreen)
                m_o.onExitFullscreen();
        } else {
            m_adapter.onX(text, message);
        }
    } else if (kind == QLatin1String("event")) {
        if (auto event = activityEvent(m_o.activity, message); event && m_o.track)
            m_o.track(event->name, event->props);
    }
}

void ActivityController::init()
{
    if (m_self.id.isEmpty() || m_disposed)
        return;
    m_initPending = false;
    m_ready = true;
    m_port.post(Json{{"t", "init"},
                     {"kit", 1},
                     {"activity", m_o.activity},
                     {"self", m_self.toJson()},
                     {"players", activityPlayersJson(m_players)},
                     {"strings", m_o.strings},
                     {"quality", "auto"},
                     {"musicVolume", m_adapter.musicVolume()},
                     {"mode", m_o.mode},
                     {"data", m_adapter.initData()},
                     {"language", m_o.language ? m_o.language() : QStringLiteral("en")}});
    // "init" has no field for fullscreen or deafen, so each is sent after it, and only when on.
    if (m_fullscreen)
        m_port.post(Json{{"t", "x"}, {"name", "fullscreen"}, {"on", true}});
    if (m_deafened)
        m_port.post(Json{{"t", "x"}, {"name", "deafen"}, {"on", true}});
}

void ActivityController::setSelf(const ActivityPlayer &self)
{
    // Once "init" has gone out, a new local player is only stored, and the page learns of it with
    // its next "ready".
    m_self = self;
    if (m_initPending)
        init();
}

void ActivityController::setLink(std::unique_ptr<voice_view::ActivityLink> link, const QString &selfId)
{
    // The relay is built on the link, so it has to go before the link is closed and replaced.
    m_relay.reset();
    if (m_link)
        m_link->close();
    m_link = std::move(link);
    if (!m_link || m_disposed)
        return;
    // Peer messages that come before the page is ready, or while paused, are dropped and not kept
    // for later.
    m_relay = std::make_unique<ActivityRelay>(*m_link, selfId, [this](const Json &m) {
        if (m_ready && !m_paused && !m_disposed)
            m_port.post(m);
    });
}

void ActivityController::setFullscreen(bool on)
{
    if (on == m_fullscreen)
        return;
    m_fullscreen = on;
    if (m_ready)
        m_port.post(Json{{"t", "x"}, {"name", "fullscreen"}, {"on", on}});
}

void ActivityController::setDeafened(bool on)
{
    if (on == m_deafened)
        return;
    m_deafened = on;
    if (m_ready)
        m_port.post(Json{{"t", "x"}, {"name", "deafen"}, {"on", on}});
}

void ActivityController::setPlayers(const QList<ActivityPlayer> &players)
{
    if (players == m_players)
        return;
    m_players = players;
    if (m_ready)
        m_port.post(Json{{"t", "players"}, {"players", activityPlayersJson(m_players)}});
}

void ActivityController::setSpeech(const QHash<QString, double> &levels)
{
    if (!m_o.speech || !m_ready || m_disposed || m_paused)
        return;
    bool anyone = false;
    // A level of exactly 0.02 still counts as silence.
    for (double level : levels)
        anyone = anyone || level > 0.02;
    if (anyone) {
        const auto t = now();
        // Limits speech to about 15 messages a second. After one sent at 1,000,000 µs, a call at
        // 1,050,000 is dropped and one at 1,066,666 goes out. A dropped call is not sent later;
        // the next one brings fresh levels.
        if (m_lastSpeech && t - *m_lastSpeech < std::chrono::microseconds(66666))
            return;
        m_lastSpeech = t;
        m_speechActive = true;
        Json out = Json::object();
        for (auto it = levels.cbegin(); it != levels.cend(); ++it)
            out[it.key().toStdString()] = it.value();
        m_port.post(Json{{"t", "speech"}, {"levels", std::move(out)}});
        return;
    }
    // Silence is sent once, with a zero for each id in this call, and further silent calls stop
    // here. Clearing the time stamp lets the next speech go out without waiting for the interval.
    if (!m_speechActive)
        return;
    m_speechActive = false;
    m_lastSpeech.reset();
    Json out = Json::object();
    for (auto it = levels.cbegin(); it != levels.cend(); ++it)
        out[it.key().toStdString()] = 0.0;
    m_port.post(Json{{"t", "speech"}, {"levels", std::move(out)}});
}

void ActivityController::dispose()
{
    if (m_disposed)
        return;
    // The flag comes first, so the calls below cannot start anything anew and a second dispose(),
    // such as the destructor's, does nothing. The adapter loses its sender before its own
    // dispose(). The port's callback captures this controller, so it must be cleared before the
    // controller goes.
    m_disposed = true;
    setLink(nullptr, {});
    m_adapter.attach({});
    m_adapter.dispose();
    m_port.setOnMessage({});
}

} // namespace activities
