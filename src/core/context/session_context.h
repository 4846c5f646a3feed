#ifndef VEBRIN_CORE_CONTEXT_SESSION_CONTEXT_H
#define VEBRIN_CORE_CONTEXT_SESSION_CONTEXT_H
// The session context: everything that belongs to one signed-in account on one server namespace
// (the REST clients and sockets, the socket pool of other communities, the in-memory caches, the
// own profile, mention patterns, worn cosmetics). AppContext makes one when the token manager's
// identity changes and shuts the previous one down, so nothing of one account reaches the next.
// While nobody is signed in an empty one stands in.
#include <QObject>

#include <memory>

#include "core/api/token_manager.h"

class ApiClients;
class AppContext;
class CacheManager;
class CommunityWsPool;
class FriendStore;
class MentionPatternsService;
class MessageService;
class MessageActions;
class InteractionService;
class PeopleService;
class PriceCatalogService;
class SparksCelebrations;
class SupporterLevels;
class PetStates;
class PlanWallets;
class PresenceService;
class ProfileService;
class VoiceVolumeService;
class WornCosmetics;
namespace activities {
class ChessAttested;
class QuorinKingdomSaves;
}
class ReadStateService;
class NotificationPrefsService;
class VoicePresenceService;
class DraftStore;
class RecentDestinations;
class PendingShareInbox;
class AuditLogService;
class BotService;
class ChannelService;
class ModerationService;
class RoleService;
class ServerService;
class InviteService;
class MemberService;
class StaffService;
namespace discord {
class DiscordBridgeService;
}
class CustomEmojiService;
class StickerService;
class LinkPreviewService;
class EmbedImageProxy;
class GifFavorites;
class ChannelChatStore;
class ChannelListSnapshots;
namespace crypto {
class E2eeSession;
}
namespace dm {
class DMService;
class DmCallService;
} // namespace dm
namespace server_settings {
class ServerScopes;
} // namespace server_settings
namespace soundboard {
class ClipController;
class ClipOptOut;
class ClipSettingsLauncher;
class SessionSoundboard;
class SoundboardService;
} // namespace soundboard
namespace voice {
class SessionVoice;
class VoiceTokenCache;
} // namespace voice
namespace discovery {
struct Caches;
}
namespace composer {
class ComposerInsert;
}
namespace rewards {
class RewardsState;
class AvatarMotion;
class RewardMoments;
}
namespace bubbles {
class AttachmentCache;
class PresignCache;
class PreviewOptIns;
} // namespace bubbles

class SessionContext : public QObject
{
    Q_OBJECT
public:
    SessionContext(AppContext &app, SessionIdentity identity, QObject *parent = nullptr);
    // Closes what shutDown() closes, then frees every service.
    ~SessionContext() override;

    AppContext &app() const { return m_app; }
    const SessionIdentity &identity() const { return m_identity; }

    ApiClients &api() { return *m_api; }
    CommunityWsPool &communityPool() { return *m_communityPool; }
    CacheManager &caches() { return *m_caches; }
    ProfileService &profiles() { return *m_profiles; }
    MentionPatternsService &mentionPatterns() { return *m_mentionPatterns; }
    WornCosmetics &cosmetics() { return *m_cosmetics; }
    // The chess games this session attested or is attesting, across the voice rooms it visits.
    activities::ChessAttested &chessAttested();
    // The kingdom game's saves, one per call.
    activities::QuorinKingdomSaves &kingdomSaves();
    VoiceVolumeService &voiceVolumes() { return *m_voiceVolumes; }
    FriendStore &friends() { return *m_friends; }
    PeopleService &people() { return *m_people; }
    PresenceService &presence() { return *m_presence; }
    MessageService &messages() { return *m_messages; }
    MessageActions &messageActions() { return *m_messageActions; }
    InteractionService &interactions() { return *m_interactions; }
    ReadStateService &readState() { return *m_readState; }
    NotificationPrefsService &notificationPrefs() { return *m_notificationPrefs; }
    VoicePresenceService &voicePresence() { return *m_voicePresence; }
    DraftStore &drafts() { return *m_drafts; }
    RecentDestinations &recentDestinations() { return *m_recentDestinations; }
    PendingShareInbox &pendingShare() { return *m_pendingShare; }
    // Text for the message composer on screen (a bot command picked on its card); made on first use.
    composer::ComposerInsert &composerInsert();
    // Community services: servers, invites and joins, members, channels, roles, moderation, bots
    // and commands, staff, audit log.
    ServerService &servers() { return *m_servers; }
    InviteService &invites() { return *m_invites; }
    MemberService &members() { return *m_members; }
    ChannelService &channels() { return *m_channels; }
    RoleService &roles() { return *m_roles; }
    ModerationService &moderation() { return *m_moderation; }
    BotService &bots() { return *m_bots; }
    StaffService &staff() { return *m_staff; }
    AuditLogService &auditLog() { return *m_auditLog; }
    // The import bridge's client, made on first use.
    discord::DiscordBridgeService &discordBridge();
    // Custom emoji: personal and server collections, the resolution cache, the emoji policy.
    CustomEmojiService &customEmojis();
    // Stickers of the community servers, made on first use.
    StickerService &stickers();
    // What the settings of each community server load and save, kept per server; made on first use.
    server_settings::ServerScopes &serverScopes();
    // The prices of what the central service sells, loaded once; made on first use.
    PriceCatalogService &prices();
    // The Sparks credits waiting to play as strikes (with their hold and the keys this account has
    // seen) and the supporter levels of the servers shown; each made on first use. Both end with
    // the session, so nothing of one account plays or shows for the next.
    SparksCelebrations &sparksCelebrations();
    SupporterLevels &supporterLevels();
    // The live pet of each watched server (one state per server while watched); made on first use.
    PetStates &pets();
    // The user's rewards, worn cosmetics and community quests as screens watch them (made on
    // first use; its socket listener from then on); gone with the session.
    rewards::RewardsState &rewards();
    // The servers' wallets the plan notices read (held 600 s, failures too); made on first use.
    PlanWallets &planWallets();
    // What the user is doing now (in a call, typing) and the first voice join or message, which
    // the reward pop-ups wait on; made on first use.
    rewards::RewardMoments &rewardMoments();
    // Whether avatar pictures move (the last 256 addresses checked); made on first use.
    rewards::AvatarMotion &avatarMotion();
    // Link previews, embed picture signatures and favourite GIFs, each made on first use.
    LinkPreviewService &linkPreviews();
    EmbedImageProxy &embedImages();
    GifFavorites &gifFavorites();
    // The channels' message cache and outgoing messages, made on first use.
    ChannelChatStore &chatStore();
    // The account's encryption (keys, pins, the unlocked identity), its direct messages and their
    // calls, the link previews let through in sealed messages and the last channel list of every
    // server shown; each made on first use.
    crypto::E2eeSession &e2ee();
    dm::DMService &dms();
    dm::DmCallService &dmCalls();
    // The voice channels' media-room credentials of this session (made on first use).
    voice::VoiceTokenCache &voiceTokens();
    // The session's voice: the engine over the media stack (when the app has a native half), else
    // the presence-only session; made on first use. It outlives every home window; shutDown()
    // ends its call.
    voice::SessionVoice &voice();
    // The soundboard: its service, player and routed output on the call's device; made on first
    // use, gone with the session.
    soundboard::SoundboardService &soundboard();
    // The member's consent to being clipped in calls (the voice tab's switch).
    soundboard::ClipOptOut &clipConsent();
    // The call's clip buffer, driven by the voice engine's soundboard link.
    soundboard::ClipController &clipController();
    // Opens the settings on the voice tab (the home screen's opener while it lives).
    soundboard::ClipSettingsLauncher &clipSettings();
    bubbles::PreviewOptIns &previewOptIns();
    ChannelListSnapshots &channelListSnapshots();
    // The discovery view's last default page and trending row (made on first use).
    std::shared_ptr<discovery::Caches> discoveryCaches();
    // The attachments' bytes (emptied by every lock of the encryption) and the presigned poster
    // addresses of direct-message videos, each made on first use.
    bubbles::AttachmentCache &attachments();
    bubbles::PresignCache &posterPresigns();

    // Closes every REST client and socket of the session (requests still running end with a
    // failure); the services stay readable until the context is deleted.
    void shutDown();
    // Connects the central socket and, when one is configured, the community socket; each keeps
    // reconnecting on its own until the session shuts down.
    void connectSockets();
    bool isShutDown() const { return m_shutDown; }

private:
    AppContext &m_app;
    SessionIdentity m_identity;
    bool m_shutDown = false;
    std::unique_ptr<ApiClients> m_api;
    std::unique_ptr<CacheManager> m_caches;
    std::unique_ptr<WornCosmetics> m_cosmetics; // before the profiles, which remember into it
    std::unique_ptr<activities::ChessAttested> m_chessAttested;
    std::unique_ptr<activities::QuorinKingdomSaves> m_kingdomSaves;
    std::unique_ptr<ProfileService> m_profiles;
    std::unique_ptr<MentionPatternsService> m_mentionPatterns;
    std::unique_ptr<PeopleService> m_people;
    std::unique_ptr<PresenceService> m_presence;
    FriendStore *m_friends = nullptr;           // child
    CommunityWsPool *m_communityPool = nullptr; // child
    std::unique_ptr<VoiceVolumeService> m_voiceVolumes;
    std::unique_ptr<MessageService> m_messages;
    std::unique_ptr<MessageActions> m_messageActions;
    std::unique_ptr<InteractionService> m_interactions;
    std::unique_ptr<ReadStateService> m_readState;
    std::unique_ptr<NotificationPrefsService> m_notificationPrefs;
    std::unique_ptr<VoicePresenceService> m_voicePresence;
    std::unique_ptr<DraftStore> m_drafts;
    std::unique_ptr<RecentDestinations> m_recentDestinations;
    std::unique_ptr<PendingShareInbox> m_pendingShare;
    std::unique_ptr<composer::ComposerInsert> m_composerInsert;
    std::unique_ptr<ServerService> m_servers;
    std::unique_ptr<InviteService> m_invites;
    std::unique_ptr<ChannelService> m_channels;
    std::unique_ptr<RoleService> m_roles;
    std::unique_ptr<ModerationService> m_moderation;
    std::unique_ptr<BotService> m_bots;
    std::unique_ptr<MemberService> m_members; // after the bots, whose clans it loads
    std::unique_ptr<StaffService> m_staff;
    std::unique_ptr<AuditLogService> m_auditLog;
    std::unique_ptr<discord::DiscordBridgeService> m_discordBridge;
    std::unique_ptr<CustomEmojiService> m_customEmojis;
    std::unique_ptr<StickerService> m_stickers;
    std::unique_ptr<server_settings::ServerScopes> m_serverScopes;
    LinkPreviewService *m_linkPreviews = nullptr; // child
    std::unique_ptr<PriceCatalogService> m_prices;
    std::unique_ptr<SparksCelebrations> m_sparksCelebrations;
    std::unique_ptr<SupporterLevels> m_supporterLevels;
    std::unique_ptr<PetStates> m_pets;                 // before the clients and sockets it follows go
    std::unique_ptr<rewards::RewardsState> m_rewards;  // after the profiles and cosmetics it uses
    std::unique_ptr<PlanWallets> m_planWallets;
    std::unique_ptr<rewards::RewardMoments> m_rewardMoments;
    std::unique_ptr<rewards::AvatarMotion> m_avatarMotion;
    EmbedImageProxy *m_embedImages = nullptr;          // child
    GifFavorites *m_gifFavorites = nullptr;            // child
    ChannelChatStore *m_chatStore = nullptr;           // child
    bubbles::AttachmentCache *m_attachments = nullptr; // child, after its HTTP client
    // Declared last so they go first, each before what it uses: the snapshots and the preview
    // choices, the calls (which read the direct messages), the direct messages (which open and seal
    // through the encryption), then the encryption, whose end locks it.
    std::unique_ptr<crypto::E2eeSession> m_e2ee;
    std::unique_ptr<dm::DMService> m_dms;
    std::unique_ptr<dm::DmCallService> m_dmCalls;
    std::unique_ptr<voice::VoiceTokenCache> m_voiceTokens;
    std::unique_ptr<bubbles::PreviewOptIns> m_previewOptIns;
    std::unique_ptr<ChannelListSnapshots> m_channelListSnapshots;
    std::shared_ptr<discovery::Caches> m_discoveryCaches;
    std::unique_ptr<bubbles::PresignCache> m_posterPresigns;
    // Before the call, whose soundboard link detaches from it as the call goes.
    std::unique_ptr<soundboard::SessionSoundboard> m_soundboard;
    std::unique_ptr<soundboard::ClipSettingsLauncher> m_clipSettings; // made on first use
    // Declared last so it goes first: the call uses most of the above (presence, profiles, calls,
    // tokens, moderation, clients).
    std::unique_ptr<voice::SessionVoice> m_voice;
};

#endif // VEBRIN_CORE_CONTEXT_SESSION_CONTEXT_H
