/*
 * Turns the home window's state into layout decisions without touching a widget. For the centre
 * and the end pane the path is the same: `of` copies the state into plain flags, a choose function
 * picks one pane by testing the flags in a fixed order, and a key function names that pane's
 * identity. The order of the tests is the rule itself, since several flags can be set at once. The
 * swipe and drag helpers at the end are plain arithmetic on positions and widths.
 */
#include "core/home/frame_rules.h"

#include <algorithm>

#include "core/home/home_state.h"

namespace home {

CentreInputs CentreInputs::of(const HomeState &s, bool offgrid, bool coreDown, bool narrow)
{
    CentreInputs in;
    in.showHome = s.showHome;
    in.showDiscover = s.showDiscover;
    in.showFriendsView = s.showFriendsView;
    // Selections become plain yes or no flags here, so the choice below never has to look into an
    // empty optional.
    in.conversationSelected = s.selectedConversation.has_value();
    in.restoringFromCache = s.restoringFromCache;
    in.offgrid = offgrid;
    in.coreDown = coreDown;
    in.serverSelected = s.selectedServer.has_value();
    in.serversEmpty = s.servers.isEmpty();
    // The test for a selected server comes first because its id is read right after it; with no
    // server open the flag is false.
    in.kickedBanned = s.selectedServer && s.kickedBanned.contains(s.selectedServer->id());
    in.serverReachable = s.serverReachable;
    in.channelSelected = s.selectedChannel.has_value();
    in.voiceChannel = s.selectedChannel && s.selectedChannel->isVoice();
    // True for whichever channel id is in the set; the choice below reads it only once it knows
    // the channel is a voice channel.
    in.voiceChatOpen = s.selectedChannel && s.openVoiceChats.contains(s.selectedChannel->id());
    in.narrow = narrow;
    in.channelsLoading = s.channelsLoading;
    in.channelsLoadFailed = s.channelsLoadFailed;
    in.suspended = s.hostingStatus && s.hostingStatus->isSuspended();
    return in;
}

// The first matching test wins. Outside the home area the order runs from the core, over server
// choice, removal and reachability, to the channel; inside it runs discover, friends,
// conversation, restoring, welcome.
CentrePane chooseCentre(const CentreInputs &in)
{
    if (!in.showHome) {
        // Tested before the server list, so an unreachable core is not shown as an empty list or
        // an offline server.
        if (in.coreDown)
            return CentrePane::coreUnreachable;
        if (!in.serverSelected) {
            if (!in.serversEmpty)
                return CentrePane::selectingServer;
            return in.offgrid ? CentrePane::offgridEmpty : CentrePane::noServers;
        }
        if (in.kickedBanned)
            return CentrePane::kickedBanned;
        // The flag has three states: an empty optional equals neither true nor false, so a server
        // not yet checked falls through both comparisons to `serverChecking`.
        if (in.serverReachable == true) {
            if (!in.channelSelected) {
                // Loading is tested before failure, so a new attempt shows progress even while an
                // earlier failure is still flagged.
                if (in.channelsLoading)
                    return CentrePane::channelsLoading;
                if (in.channelsLoadFailed)
                    return in.suspended ? CentrePane::suspended : CentrePane::channelsFailed;
                return CentrePane::noChannel;
            }
            // Text channels always show their chat. A voice channel does so only with its chat
            // open on a narrow window; on a wide one the room stays in the centre and
            // `chooseEndPane` puts the chat beside it.
            if (!in.voiceChannel || (in.voiceChatOpen && in.narrow))
                return CentrePane::channelChat;
            return CentrePane::voiceRoom;
        }
        if (in.serverReachable == false)
            return in.suspended ? CentrePane::suspended : CentrePane::serverOffline;
        return CentrePane::serverChecking;
    }
    // A selected conversation stays hidden while discover or friends is flagged, because both are
    // tested before it.
    if (in.showDiscover)
        return CentrePane::discover;
    if (in.showFriendsView)
        return CentrePane::friends;
    if (in.conversationSelected)
        return CentrePane::conversation;
    if (in.restoringFromCache)
        return CentrePane::restoring;
    return in.offgrid ? CentrePane::offgridWelcome : CentrePane::welcome;
}

QString centreKey(CentrePane pane, const HomeState &s)
{
    // Raising the nonce changes the key even when the channel or conversation stays the same,
    // which forces a fresh view.
    const QString nonce = QString::number(s.shareDraftNonce);
    switch (pane) {
    case CentrePane::channelChat:
        // Channel "c1" with highlighted message "m5" and nonce 2 gives "c1_m5_2"; without a
        // highlight it gives "c1__2".
        return (s.selectedChannel ? s.selectedChannel->id() : QString()) + QLatin1Char('_') +
               s.highlightMessageId.value_or(QString()) + QLatin1Char('_') + nonce;
    case CentrePane::conversation: {
        // A conversation opened by its id alone (a notification, the restored selection) has no
        // participants until its record loads; the view is made again with them, so its partner,
        // header and encryption are the conversation's.
        const bool bare = s.selectedConversation && s.selectedConversation->participants().isEmpty();
        return (s.selectedConversation ? s.selectedConversation->id() : QString()) + QLatin1Char('_') + nonce +
               (bare ? QStringLiteral("_bare") : QString());
    }
    case CentrePane::friends:
        return QStringLiteral("friends_view_") + QString::number(s.friendsTabNonce);
    case CentrePane::voiceRoom:
        return QStringLiteral("voice_room_") + (s.selectedChannel ? s.selectedChannel->id() : QString());
    case CentrePane::coreUnreachable:
        return QStringLiteral("core_unreachable_pane");
    case CentrePane::noServers:
        return QStringLiteral("no_servers");
    case CentrePane::offgridEmpty:
        return QStringLiteral("offgrid_welcome_landing_empty");
    case CentrePane::selectingServer:
        return QStringLiteral("selecting_server");
    case CentrePane::kickedBanned:
        // The pane names the server and the reason, so another server's removal is another pane.
        return QStringLiteral("kicked_banned_pane_") + (s.selectedServer ? s.selectedServer->id() : QString());
    case CentrePane::channelsLoading:
        return QStringLiteral("channels_loading");
    case CentrePane::channelsFailed:
        return QStringLiteral("channels_failed");
    case CentrePane::suspended:
        return QStringLiteral("server_suspended_pane");
    case CentrePane::noChannel:
        return QStringLiteral("no_channel");
    case CentrePane::serverOffline:
        return QStringLiteral("server_offline_pane");
    case CentrePane::serverChecking:
        return QStringLiteral("server_checking");
    case CentrePane::discover:
        return QStringLiteral("discover");
    case CentrePane::restoring:
        return QStringLiteral("restoring");
    case CentrePane::offgridWelcome:
        return QStringLiteral("offgrid_welcome_landing");
    case CentrePane::welcome:
        return QStringLiteral("welcome_landing");
    }
    // Each enumerator returns above; this covers a value outside the enum.
    return {};
}

bool centreAnimates(const CentreInputs &in)
{
    // All five conditions must hold to drop the animation: with discover or friends in front, the
    // selected conversation is not what the centre shows.
    return !(in.narrow && in.showHome && !in.showDiscover && !in.showFriendsView && in.conversationSelected);
}

EndInputs EndInputs::of(const HomeState &s, bool narrow)
{
    EndInputs in;
    in.showHome = s.showHome;
    in.serverSelected = s.selectedServer.has_value();
    in.channelSelected = s.selectedChannel.has_value();
    in.serverReachable = s.serverReachable;
    in.kickedBanned = s.selectedServer && s.kickedBanned.contains(s.selectedServer->id());
    in.searchOpen = s.searchOpen;
    in.threadsOpen = s.threadsPanelOpen;
    in.pinnedOpen = s.pinnedPanelOpen;
    // Unlike the centre's flag of the same name, this one includes the voice test, because
    // `chooseEndPane` has no separate flag for the channel's type.
    in.voiceChatOpen =
        s.selectedChannel && s.selectedChannel->isVoice() && s.openVoiceChats.contains(s.selectedChannel->id());
    in.membersHidden = s.memberListHidden;
    in.narrow = narrow;
    return in;
}

bool endPaneExists(const EndInputs &in)
{
    // A server whose reachability is still unknown has no end pane either, since an empty optional
    // does not equal true.
    return !in.showHome && in.serverSelected && in.channelSelected && in.serverReachable == true && !in.kickedBanned;
}

EndPane chooseEndPane(const EndInputs &in)
{
    if (!endPaneExists(in))
        return EndPane::none;
    // On a narrow window this is skipped, as the centre itself shows the voice channel's chat
    // there.
    if (!in.narrow && in.voiceChatOpen)
        return EndPane::voiceSideChat;
    if (in.searchOpen)
        return EndPane::search;
    if (in.threadsOpen)
        return EndPane::threads;
    if (in.pinnedOpen)
        return EndPane::pinned;
    // Hiding the member list counts only on a wide window. A narrow one still answers `members`,
    // so the end drawer keeps something to open.
    return in.membersHidden && !in.narrow ? EndPane::none : EndPane::members;
}

QString endPaneKey(EndPane pane, const HomeState &s)
{
    // Search, threads and members are keyed by server, so they survive a change of channel; pinned
    // messages and the side chat are keyed by channel and are made anew.
    const QString server = s.selectedServer ? s.selectedServer->id() : QString();
    const QString channel = s.selectedChannel ? s.selectedChannel->id() : QString();
    switch (pane) {
    case EndPane::none:
        return {};
    case EndPane::search:
        return QStringLiteral("search_") + server;
    case EndPane::threads:
        return QStringLiteral("threads_") + server;
    case EndPane::pinned:
        return QStringLiteral("pinned_") + channel;
    case EndPane::members:
        return QStringLiteral("members_") + server;
    case EndPane::voiceSideChat:
        return QStringLiteral("voice_side_chat_") + channel;
    }
    return {};
}

SwipeOpens swipeResult(double startX, double velocity, double width, bool rightToLeft, bool endPaneExists,
                       bool activityFullscreen)
{
    // A width of zero or less leaves no quarters to measure.
    if (activityFullscreen || width <= 0)
        return SwipeOpens::nothing;
    // In a window 400 wide, a rightward swipe must start left of 100 and a leftward one right of
    // 300, each faster than 200 px/s; exactly 200 is not enough.
    const bool rightward = velocity > kSwipeMinSpeed && startX < 0.25 * width;
    const bool leftward = velocity < -kSwipeMinSpeed && startX > 0.75 * width;
    // Start and end swap sides in right-to-left layouts, so there the rightward swipe from the
    // left edge heads for the end drawer.
    const bool towardsEnd = rightToLeft ? rightward : leftward;
    const bool towardsStart = rightToLeft ? leftward : rightward;
    if (towardsStart)
        return SwipeOpens::startDrawer;
    if (towardsEnd && endPaneExists)
        return SwipeOpens::endDrawer;
    return SwipeOpens::nothing;
}

double sideChatWidthAfterDrag(double width, double dx, bool rightToLeft)
{
    // The start edge is the left one in left-to-right layouts, so dragging left widens the chat:
    // 400 with a `dx` of -50 becomes 450. In right-to-left layouts the sign flips.
    return std::clamp(rightToLeft ? width + dx : width - dx, kSideChatMinWidth, kSideChatMaxWidth);
}

} // namespace home
