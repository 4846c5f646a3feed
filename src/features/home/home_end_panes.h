#pragma once
// The end pane of the home window: the pane home::chooseEndPane names (members, threads, pinned
// messages, search, the voice channel's side chat) made in the end column of a wide window or in
// the end drawer of a narrow one, and the toggles that open and close it. Its view is made anew
// when its key changes or when it moves between the column and the drawer.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "core/home/frame_rules.h"
#include "core/base/reactive.h"
#include "core/members/members_pane_state.h"

class Channel;
class HomeController;
class HomeFrame;
class QWidget;
class Server;
class SessionContext;

class HomeEndPanes : public QObject
{
    Q_OBJECT
public:
    static constexpr int kEndWidth = 260;     // px, the end pane (wide)
    static constexpr int kSideChatHandle = 6; // px, the side chat's resize handle

    struct Hooks
    {
        // A chat view of `channel` as the window makes them (its invite cards join through it).
        std::function<QWidget *(const Server &server, const Channel &channel)> chatView;
        // Opens or closes the message search.
        std::function<void()> toggleSearch;
    };

    // Lives in `window`, whose direction the side chat's handle follows.
    HomeEndPanes(QPointer<SessionContext> session, HomeController &controller, HomeFrame &frame, Hooks hooks,
                 QWidget &window);

    home::EndPane pane() const { return m_pane; }
    QWidget *view() const { return m_view; }
    QWidget *sideChatHandle() const { return m_sideChatHandle; }

    // Shows the pane the state names now.
    void sync();
    // Drops the view; the next sync makes it anew.
    void reset();

    void togglePinned();
    void toggleThreads();
    // Opens the members pane, or the pinned messages or the threads, in a narrow window in its drawer.
    void open(bool pinned, bool threads);
    // Shows or hides the text chat of a voice channel.
    void showVoiceChat(const QString &channelId, bool open);

private:
    QWidget *build(home::EndPane pane);
    QWidget *buildSideChat(const Channel &channel);
    QWidget *buildMembers();
    // Hands the member pane what the home state holds for it (list, channel, reload counter).
    void feedMembers();
    MembersPaneState::Params membersParams() const;
    // Closes the pane by `onClose`, and the end drawer of a narrow window.
    void closeWith(const std::function<void()> &onClose);

    QWidget &m_window;
    QPointer<SessionContext> m_session;
    HomeController &m_controller;
    HomeFrame &m_frame;
    Hooks m_hooks;
    QPointer<QWidget> m_view;
    QString m_key;
    reactive::Subscription m_membersResume;
    QPointer<QWidget> m_sideChatHandle;
    home::EndPane m_pane = home::EndPane::none;
};
