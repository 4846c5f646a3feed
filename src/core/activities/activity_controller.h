#pragma once
// Stands between one activity's page and the program while the activity runs: sends the page its
// "init", the players, speech levels, deafen and fullscreen, hands "x" messages to the game's
// adapter, peer messages to the relay and page events to analytics. It owns no window: it talks
// through an ActivityPort, whose page end the window attaches.
#include <QList>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "core/activities/activity_player.h"
#include "core/base/json.h"

namespace voice_view {
class ActivityLink;
}

namespace activities {

class ActivityAdapter;
class ActivityRelay;

// Messages for the page: handed to the window's batcher while one is attached, else kept. What
// waits is bounded: a newer "speech" or "players" replaces the waiting one, and past 256 texts
// the oldest go.
class ActivityPort
{
public:
    using Sink = std::function<void(const QString &text)>;
    using OnMessage = std::function<void(const Json &message)>;
    static constexpr int kMaxPending = 256;

    void post(const Json &message);
    void attach(Sink sink);
    // One drained element of the page.
    void receive(const Json &raw);
    void setOnMessage(OnMessage onMessage) { m_onMessage = std::move(onMessage); }
    int pendingCount() const { return int(m_pending.size()); }

private:
    struct Waiting
    {
        QString kind;
        QString text;
    };
    Sink m_sink;
    std::deque<Waiting> m_pending;
    OnMessage m_onMessage;
};

class ActivityController
{
public:
    struct Options
    {
        QString activity;
        QString mode = QStringLiteral("window");
        Json strings = Json::object();
        bool speech = false;
        std::function<void()> onExitFullscreen;
        // Analytics capture (event name, properties).
        std::function<void(const QString &, const Json &)> track;
        // Monotonic time; the steady clock when not given.
        std::function<std::chrono::microseconds()> clock;
        // The current language code.
        std::function<QString()> language;
    };

    ActivityController(Options options, ActivityAdapter &adapter, ActivityPort &port);
    ~ActivityController();
    ActivityController(const ActivityController &) = delete;
    ActivityController &operator=(const ActivityController &) = delete;

    void setSelf(const ActivityPlayer &self);
    // Replaces the peer link (none drops it); `selfId` is the local identity on its room.
    void setLink(std::unique_ptr<voice_view::ActivityLink> link, const QString &selfId);
    void setFullscreen(bool on);
    void setDeafened(bool on);
    void setPaused(bool paused) { m_paused = paused; }
    void setPlayers(const QList<ActivityPlayer> &players);
    void setSpeech(const QHash<QString, double> &levels);
    void dispose();

    bool ready() const { return m_ready; }
    bool hasLink() const { return m_link != nullptr; }

private:
    void fromPage(const Json &message);
    void init();
    std::chrono::microseconds now() const;

    Options m_o;
    ActivityAdapter &m_adapter;
    ActivityPort &m_port;
    ActivityPlayer m_self;
    QList<ActivityPlayer> m_players;
    std::unique_ptr<voice_view::ActivityLink> m_link;
    std::unique_ptr<ActivityRelay> m_relay;
    std::optional<std::chrono::microseconds> m_lastSpeech;
    bool m_speechActive = false;
    bool m_ready = false;
    bool m_disposed = false;
    bool m_fullscreen = false;
    bool m_deafened = false;
    bool m_paused = false;
    bool m_initPending = false;
};

} // namespace activities
