#pragma once
// Everything the main window knows after sign-in, as one plain value: the selection (server,
// channel, conversation), which view fills the window, the joined servers of the rail, voice
// presence, unread counters, panel toggles and the share draft. HomeController holds the one copy
// and changes it only through setState(); timers and subscriptions are not part of it.
//
// Whatever applies the pending channel and message first selects the channel, moves the message
// into highlightMessageId and clears both.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "core/api/request_failure.h"
#include "core/base/json.h"
#include "core/models/category.h"
#include "core/models/channel.h"
#include "core/models/conversation.h"
#include "core/models/hosting_status.h"
#include "core/models/member.h"
#include "core/models/server.h"
#include "core/models/user.h"
#include "core/services/messaging/recent_destinations.h"

namespace home {

// The tab the friends view opens on.
enum class FriendsTab { all, online, pending, blocked, add };

// Why the user is no longer a member of a server: "kick" or "ban", and the ban's reason (may be
// empty).
struct KickedBanned
{
    QString reason;
    QString banReason;
    bool operator==(const KickedBanned &) const = default;
};

// The rail tile a dragged server hovers, and whether the drop line is drawn below it.
struct ServerDropHint
{
    QString serverId;
    bool after = false;
    bool operator==(const ServerDropHint &) const = default;
};

// Participants of each voice channel of one server: channel id to the participants' maps.
using VoicePresenceMap = QHash<QString, QList<Json>>;

} // namespace home

struct HomeState
{
    // Selection and views.
    QList<Server> servers;
    std::optional<Server> selectedServer;
    std::optional<Channel> selectedChannel;
    std::optional<Conversation> selectedConversation;
    std::optional<User> dmPartner;
    int conversationUnread = 0;
    QHash<QString, User> updatedProfiles;
    bool showHome = true;
    bool showFriendsView = false;
    home::FriendsTab friendsTab = home::FriendsTab::all;
    int friendsTabNonce = 0;
    bool showDiscover = false;
    int discoverTabIndex = 0;
    std::optional<QString> highlightMessageId;
    std::optional<QString> pendingChannelId;
    std::optional<QString> pendingMessageId;
    QSet<QString> openVoiceChats;

    // Rail and server state.
    std::optional<home::ServerDropHint> serverDropHint;
    QSet<QString> removingServers;
    QHash<QString, home::KickedBanned> kickedBanned;
    bool loadingServers = true;
    bool serversLoadedOnce = false;
    bool restoringFromCache = false;
    std::optional<QString> restoringServerId;
    bool channelsLoading = false;
    bool channelsLoadFailed = false;
    // The selected community server answered (true), did not (false), or is being checked.
    std::optional<bool> serverReachable;
    std::optional<HostingStatus> hostingStatus;
    bool exportingServer = false;
    qint64 myPermissions = 0;
    std::optional<QList<Member>> loadedMembers;
    std::optional<QString> loadedMembersServerId;
    int membersReloadTick = 0;
    // Raised to make the open server's bans list reload (moderators only).
    int bansReloadTick = 0;
    bool refreshingAfterResume = false;

    // Status and profile.
    QString status = QStringLiteral("online");
    QString pickedStatus = QStringLiteral("online");
    // status was turned to "away" by idleness.
    bool autoAway = false;
    qint64 lastActivityAtMs = 0;
    std::optional<QString> displayName;
    std::optional<QString> profileAvatarUrl;
    std::optional<QString> communityAvatarUrl;
    int nameLoadAttempts = 0;

    // Voice presence and voice views.
    QHash<QString, home::VoicePresenceMap> voicePresenceByServer;
    QHash<QString, QHash<QString, QString>> voiceChannelNamesByServer;
    std::optional<home::VoicePresenceMap> selectedVoicePresence;
    QHash<QString, QString> voiceAvatars;
    QHash<QString, QString> memberAvatars;
    QHash<QString, QString> voiceBotNames;
    QSet<QString> voiceBotNameRequests;
    std::optional<QString> botNamesServerId;
    std::optional<QString> voiceServerId;
    std::optional<QString> connectingVoiceChannelId;
    double voiceSideChatWidth = 420;

    // Counters and sound de-duplication (times in milliseconds since the epoch).
    int dmUnreadCount = 0;
    int incomingFriendRequests = 0;
    std::optional<QString> lastChannelSoundAuthor;
    std::optional<qint64> lastChannelSoundAtMs;
    std::optional<QString> lastDmSoundSender;
    std::optional<qint64> lastDmSoundAtMs;
    std::optional<QString> lastPoolSoundAuthor;
    std::optional<qint64> lastPoolSoundAtMs;

    // Share draft.
    std::optional<QString> shareDraftText;
    QList<SharedAttachment> shareDraftFiles;
    bool shareDraftForwarded = false;
    int shareDraftNonce = 0;
    bool handlingShare = false;

    // Centre panels.
    bool searchOpen = false;
    QList<Channel> searchChannels;
    // Why the channels to search could not be listed when the search opened.
    std::optional<RequestFailure> searchChannelsFailure;
    bool threadsPanelOpen = false;
    bool pinnedPanelOpen = false;
    // The wide window's member list was put away by its header toggle.
    bool memberListHidden = false;
    std::optional<QString> threadParentName;

    // Incoming calls.
    std::optional<QString> incomingCallId;
    std::optional<Conversation> incomingCallConversation;

    // Push-to-talk, mute and deafen keys, once loaded from the settings.
    std::optional<int> pttKeyId;
    std::optional<int> pttPhysicalKeyCode;
    std::optional<int> muteKeyCode;
    std::optional<int> deafenKeyCode;
};
