#pragma once
// The channel list in the home window's side panel: the list state of the open server, started
// once the server's channel is decided and updated from the home state on every change, and the
// painted view over it. Picking a channel goes through the home controller, which also hears the
// permission bits, voice presence and avatars the list finds.
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "core/base/reactive.h"
#include "core/channel_list/channel_list_rows.h"

namespace voice_view {
class SpeakingRoom;
} // namespace voice_view
class ChannelListState;
class ChannelListView;
class HomeController;
class PetWatch;
class SessionContext;

class ChannelListPane : public QWidget
{
    Q_OBJECT
public:
    // `onPicked` runs after a pick changed the selection (a narrow window closes its drawer).
    ChannelListPane(SessionContext &session, HomeController &controller, std::function<void()> onPicked,
                    QWidget *parent = nullptr);
    ~ChannelListPane() override;

    ChannelListView *view() const { return m_view; }
    ChannelListState *state() const { return m_state.get(); }

private:
    void sync();
    // The connected channel's members as the room has them, for their rows.
    QHash<QString, channel_rows::LiveMember> liveMembers();
    // Where the server's pet sits, following its state from the first ask.
    std::optional<PetSpot> petSpot(const QString &serverId);

    QPointer<SessionContext> m_session;
    QPointer<HomeController> m_controller;
    std::function<void()> m_onPicked;
    std::unique_ptr<ChannelListState> m_state;
    ChannelListView *m_view = nullptr;
    // Who speaks in the connected channel, each mark held a moment after the voice stops.
    std::unique_ptr<voice_view::SpeakingRoom> m_speaking;
    bool m_syncing = false;
    bool m_started = false;
    // The open server's pet, for its mark and its row in a voice channel.
    std::shared_ptr<PetWatch> m_pet;
    reactive::Subscription m_petState;
    reactive::Subscription m_soundsPlaying;
};
