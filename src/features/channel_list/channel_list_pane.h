#pragma once
// The channel list in the home window's side panel: the list state of the open server, started
// once the server's channel is decided and updated from the home state on every change, and the
// painted view over it. Picking a channel goes through the home controller, which also hears the
// permission bits, voice presence and avatars the list finds.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ChannelListState;
class ChannelListView;
class HomeController;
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

    QPointer<HomeController> m_controller;
    std::function<void()> m_onPicked;
    std::unique_ptr<ChannelListState> m_state;
    ChannelListView *m_view = nullptr;
    bool m_started = false;
};
