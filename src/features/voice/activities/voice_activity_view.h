#pragma once
// A game beside the voice room: the activity area that replaces the member tiles. It starts the
// game's adapter and controller, keeps the page told of the room (players, deafen, the data
// link) and shows a hint with a button that opens the page's own window again.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "core/activities/activity_controller.h"
#include "core/activities/game_server.h"
#include "core/base/json.h"
#include "features/voice/activities/activity_players.h"
#include "features/voice/voice_mode_views.h"

class QLabel;
class QPushButton;
class TimerHandle;
class QStackedLayout;

namespace activities {
class ActivityAdapter;
class ActivityWindowHost;
class ActivityWindowLink;
class ChessAttested;
class QuorinKingdomSaves;
struct VoiceActivity;
} // namespace activities

namespace media::room {
class DataTopics;
}

namespace bubbles {
class MediaPlayer;
}

// What the voice room hands its games: the channel, the road to the call's server, the window
// host and the session's records of games.
struct VoiceActivityServices
{
    QString channelId;
    // POSTs a body to a path of the call's server.
    std::function<QCoro::Task<Json>(QString path, Json body)> post;
    activities::ChessAttested *chessAttested = nullptr;
    std::shared_ptr<activities::ActivityWindowHost> windowHost;
    WornCosmetics *cosmetics = nullptr;
    // The call's server for the games that talk to it.
    activities::GameServer server;
    std::optional<QString> channelName;
    std::optional<QString> serverName;
    bool offgrid = false;
    // Opens the voice invite of this channel; the selected server's egg (empty: none to show).
    std::function<void(QWidget *anchor)> invite;
    std::function<void(QWidget *anchor)> showDrop;
    activities::QuorinKingdomSaves *kingdomSaves = nullptr;
    // Reports the first entry into the kingdom game to the rewards.
    std::function<QCoro::Task<>()> reportKingdom;
    // The players of the rhythm ride's song previews.
    std::function<std::unique_ptr<bubbles::MediaPlayer>()> mediaPlayers;
    // The central service and its socket, for the shared world game: frames of one type, and the
    // socket connecting again after it lost its connection. Each returns its cancel.
    activities::GameServer core;
    std::function<std::function<void()>(QString type, std::function<void(const Json &)>)> coreListen;
    std::function<std::function<void()>(std::function<void()>)> coreReconnected;
    // The world's clan actions, whether a server of the user's can be given a tag, and changes of
    // the server list (returns its cancel).
    std::function<QCoro::Task<>(QWidget *anchor)> wearClan;
    std::function<QCoro::Task<>(QWidget *anchor)> giveClanTag;
    std::function<bool()> canGiveTag;
    std::function<std::function<void()>(std::function<void()>)> serversChanged;
};

// The page's window as the activity area shows it: an icon, a hint and, while no window is
// open, a button that opens one.
class ActivitySurface : public QWidget
{
    Q_OBJECT
public:
    ActivitySurface(const QString &title, activities::ActivityWindowLink &link, QWidget *parent = nullptr);
    QPushButton *openButton() const { return m_open; }

private:
    void refresh();
    activities::ActivityWindowLink &m_link;
    QPushButton *m_open;
};

class VoiceActivityView : public QWidget
{
    Q_OBJECT
public:
    VoiceActivityView(voice_view::VoiceViewMode mode, const VoiceModeViewContext &context, QWidget *parent = nullptr);
    ~VoiceActivityView() override;

    void setContext(const VoiceModeViewContext &context);
    activities::ActivityController *controller() const { return m_controller.get(); }
    ActivitySurface *surface() const { return m_surface; }
    // Whether a player's picture is still being drawn.
    bool drawingPlayers() const { return m_players.drawing(); }

Q_SIGNALS:
    void started();

private:
    std::unique_ptr<activities::ActivityAdapter> makeAdapter();
    std::unique_ptr<activities::ActivityAdapter> makeTivroDash(const VoiceActivityServices &services);
    std::unique_ptr<activities::ActivityAdapter> makeQuorinWorld(const VoiceActivityServices &services);
    QCoro::Task<> start();
    void pushSpeech();
    void sync();
    void relink();

    const activities::VoiceActivity *m_activity = nullptr;
    VoiceModeViewContext m_context;
    activities::ActivityPort m_port;
    ActivityPlayers m_players;
    std::unique_ptr<activities::ActivityAdapter> m_adapter;
    std::unique_ptr<activities::ActivityController> m_controller;
    std::unique_ptr<activities::ActivityWindowLink> m_window;
    QPointer<QObject> m_linkedRoom;
    std::shared_ptr<TimerHandle> m_speechTimer;
    QStackedLayout *m_stack = nullptr;
    ActivitySurface *m_surface = nullptr;
};
