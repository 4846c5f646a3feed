#pragma once
// The home window's frame decisions, worked out without widgets: which view fills the centre and
// under which identity, which end pane stands beside it, what a drawer swipe opens, the width
// class of the window and the width of the voice side chat. HomeScreen applies them; tests call
// them over tables of flags.
#include <QString>

#include <optional>

struct HomeState;

namespace home {

// Windows narrower than this use the phone layout (app bar and drawers).
constexpr int kWideMinWidth = 992; // px
constexpr double kSideChatMinWidth = 320;
constexpr double kSideChatMaxWidth = 640;
constexpr double kSwipeMinSpeed = 200; // px/s

inline bool isNarrowWidth(int width)
{
    return width < kWideMinWidth;
}

// Every view the centre can hold.
enum class CentrePane {
    coreUnreachable,
    noServers,       // the list is empty
    offgridEmpty,    // the list is empty in offgrid mode: its landing
    selectingServer, // servers exist, none chosen yet
    kickedBanned,
    channelsLoading,
    channelsFailed,
    suspended, // a suspended hosted server whose channels failed or which is unreachable
    noChannel,
    channelChat,
    voiceRoom,
    serverOffline,
    serverChecking,
    discover,
    friends,
    conversation,
    restoring,
    offgridWelcome,
    welcome,
};

// The flags the centre's choice reads, lifted out of the state so the rule is a plain function.
struct CentreInputs
{
    bool showHome = true;
    bool showDiscover = false;
    bool showFriendsView = false;
    bool conversationSelected = false;
    bool restoringFromCache = false;
    bool offgrid = false;
    bool coreDown = false;
    bool serverSelected = false;
    bool serversEmpty = true;
    bool kickedBanned = false;
    std::optional<bool> serverReachable;
    bool channelSelected = false;
    bool voiceChannel = false;
    bool voiceChatOpen = false;
    bool narrow = false;
    bool channelsLoading = false;
    bool channelsLoadFailed = false;
    bool suspended = false;

    static CentreInputs of(const HomeState &state, bool offgrid, bool coreDown, bool narrow);
};

CentrePane chooseCentre(const CentreInputs &in);

// The identity of the centre's view: a new identity makes the view anew. A channel's chat is the
// channel id, "_", the highlighted message and "_", the share nonce; a conversation its id, "_"
// and the share nonce, then "_bare" while its record has no participants; the friends view
// "friends_view_" and its tab nonce; the rest fixed names.
QString centreKey(CentrePane pane, const HomeState &state);

// Whether switching to the centre's view animates: opening a conversation on a narrow window is
// instant.
bool centreAnimates(const CentreInputs &in);

enum class EndPane { none, search, threads, pinned, members, voiceSideChat };

struct EndInputs
{
    bool showHome = true;
    bool serverSelected = false;
    bool channelSelected = false;
    std::optional<bool> serverReachable;
    bool kickedBanned = false;
    bool searchOpen = false;
    bool threadsOpen = false;
    bool pinnedOpen = false;
    // The open channel is a voice channel whose text chat is open.
    bool voiceChatOpen = false;
    bool membersHidden = false;
    bool narrow = false;

    static EndInputs of(const HomeState &state, bool narrow);
};

// Whether the end pane exists at all: outside the home area, with a server and a channel open on a
// reachable server the user was not removed from.
bool endPaneExists(const EndInputs &in);
// Search before threads before pinned before the member list; on a wide window an open voice chat
// takes the place of all of them, and a member list put away leaves the column empty.
EndPane chooseEndPane(const EndInputs &in);
// "search_" + server, "threads_" + server, "pinned_" + channel, "members_" + server,
// "voice_side_chat_" + channel; empty for none.
QString endPaneKey(EndPane pane, const HomeState &state);

enum class SwipeOpens { nothing, startDrawer, endDrawer };

// A horizontal swipe that started at `startX` of a window `width` wide and ended at `velocity`
// px/s (positive to the right): fast enough and from the outer quarter towards the middle.
SwipeOpens swipeResult(double startX, double velocity, double width, bool rightToLeft, bool endPaneExists,
                       bool activityFullscreen);

// The side chat after a drag step of `dx` on its start edge, kept within 320..640.
double sideChatWidthAfterDrag(double width, double dx, bool rightToLeft);

} // namespace home
