/*
 * Holds what belongs to one identity: its API clients and sockets, and the services built on them.
 * The constructor makes the core services; the others are made from those by their accessors on
 * first use. connectSockets() opens the connections, and shutDown() ends the call and closes them
 * for good, so a context is not restarted but replaced by AppContext. Clients, caches and identity
 * belong to this session, while the clock, timers, mode and tokens are borrowed from the
 * application context.
 */
#include "core/context/session_context.h"

#include "core/composer/composer_insert.h"
#include "core/rewards/avatar_motion.h"
#include "core/rewards/reward_celebrator.h"
#include "core/rewards/rewards_state.h"
#include "core/services/price_catalog.h"

#include "core/activities/chess_adapter.h"
#include "core/activities/quorin_kingdom_adapter.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/community_ws_pool.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/preferences.h"
#include "core/bubbles/attachment_owner.h"
#include "core/bubbles/preview_opt_ins.h"
#include "core/cache/cache_manager.h"
#include "core/channel_list/channel_list_snapshots.h"
#include "core/chat/channel_chat_store.h"
#include "core/context/app_context.h"
#include "core/context/session_soundboard.h"
#include "core/soundboard/clip_settings_launcher.h"
#include "core/soundboard/soundboard_service.h"
#include "core/context/state_services.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/dm/dm_call_service.h"
#include "core/dm/dm_service.h"
#include "core/home/voice_session.h"
#include "core/media/plugin/media_plugin.h"
#include "core/pets/pet_states.h"
#include "core/server_settings/server_scope.h"
#include "core/servers/discovery_state.h"
#include "core/services/app_mode.h"
#include "core/services/community/bot_service.h"
#include "core/services/community/channel_service.h"
#include "core/services/community/invite_service.h"
#include "core/services/community/member_service.h"
#include "core/services/community/moderation_service.h"
#include "core/services/community/role_service.h"
#include "core/services/community/server_service.h"
#include "core/services/community/staff_service.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/services/discord_bridge/discord_bridge_service.h"
#include "core/services/emoji/custom_emoji_service.h"
#include "core/services/friend_service.h"
#include "core/services/media/embed_image_proxy.h"
#include "core/services/media/gif_service.h"
#include "core/services/media/link_preview_service.h"
#include "core/services/mention_patterns.h"
#include "core/services/messaging/drafts.h"
#include "core/services/messaging/interaction_service.h"
#include "core/services/messaging/message_actions.h"
#include "core/services/messaging/message_service.h"
#include "core/services/messaging/notification_prefs_service.h"
#include "core/services/messaging/read_state_service.h"
#include "core/services/messaging/recent_destinations.h"
#include "core/services/people_service.h"
#include "core/services/presence_service.h"
#include "core/services/profile_service.h"
#include "core/services/reward_service.h"
#include "core/services/server_state_forgetters.h"
#include "core/services/sticker_service.h"
#include "core/services/voice_presence_service.h"
#include "core/services/voice_volumes.h"
#include "core/shell/offgrid_bookmark_servers.h"
#include "core/sparks/sparks_credits.h"
#include "core/sparks/sparks_service.h"
#include "core/sparks/supporter_levels.h"
#include "core/wallet/plan_wallets.h"
#include "core/voice/janus_voice_client.h"
#include "core/voice/session_voice.h"
#include "core/voice/voice_engine.h"
#include "core/voice/voice_services.h"
#include "core/voice/voice_token_cache.h"

namespace {
// In offgrid mode a session's namespace is the selected server's: its community clients start
// aimed at that server.
std::optional<QString> startingCommunityUrl(AppContext &app)
{
    if (!app.offgridMode())
        return std::nullopt;
    const auto &base = app.tokens().baseUrl();
    // An empty address counts as none, so the clients are given either no starting server or a
    // non-empty address.
    if (!base || base->isEmpty())
        return std::nullopt;
    return base;
}
} // namespace

// Members are initialised in the header's declaration order, so one that dereferences another must
// be declared after it: the member service needs the bots, which need the roles, and nearly
// everything needs m_api. Use m_identity here, since the parameter has been moved from. While this
// runs, app.session() does not return this context yet.
SessionContext::SessionContext(AppContext &app, SessionIdentity identity, QObject *parent)
    : QObject(parent), m_app(app), m_identity(std::move(identity)),
      m_api(std::make_unique<ApiClients>(app, startingCommunityUrl(app))),
      m_caches(std::make_unique<CacheManager>(app.clock())), m_cosmetics(std::make_unique<WornCosmetics>()),
      m_profiles(std::make_unique<ProfileService>(ProfileService::Services{.api = *m_api,
                                                                           .mode = app.mode(),
                                                                           .tokens = app.tokens(),
                                                                           .clock = app.clock(),
                                                                           .caches = *m_caches,
                                                                           .cosmetics = *m_cosmetics,
                                                                           .owner = *this})),
      m_mentionPatterns(std::make_unique<MentionPatternsService>()),
      m_people(std::make_unique<PeopleService>(*m_api, app.mode(), *m_cosmetics, *this)),
      m_presence(std::make_unique<PresenceService>(*m_api, app.mode(), app.tokens(), m_identity.userId, *this)),
      m_friends(new FriendStore(*m_api, app.mode(), app.tokens(), app.clock(), this)),
      m_communityPool(new CommunityWsPool({.api = *m_api,
                                           .mode = app.mode(),
                                           .profiles = *m_profiles,
                                           .cosmetics = *m_cosmetics,
                                           .mentionPatterns = *m_mentionPatterns,
                                           .shutDown = [this] { return m_shutDown; }},
                                          this)),
      m_voiceVolumes(std::make_unique<VoiceVolumeService>(*m_api, app.mode(), app.deviceSettings())),
      m_messages(std::make_unique<MessageService>(*m_api, [&app]() -> Analytics & { return app.analytics(); })),
      m_messageActions(std::make_unique<MessageActions>(*m_api, app.mode(), app.tokens())),
      m_interactions(std::make_unique<InteractionService>(*m_api, app.timers(), app.clock())),
      m_readState(std::make_unique<ReadStateService>(
          ReadStateService::Services{*m_api, m_identity, app.clock(), app.timers(),
                                     [&app]() -> MuteStateReloads & { return app.muteStateReloads(); }})),
      m_notificationPrefs(std::make_unique<NotificationPrefsService>(*m_api, app.mode(), *this)),
      m_voicePresence(std::make_unique<VoicePresenceService>(*m_api)),
      m_drafts(std::make_unique<DraftStore>([&app]() -> Preferences & { return app.preferences(); },
                                            [this] { return m_identity.userId.value_or(QString()); })),
      m_recentDestinations(std::make_unique<RecentDestinations>([&app]() -> Preferences & { return app.preferences(); },
                                                                [this] { return m_identity.userId; })),
      m_pendingShare(std::make_unique<PendingShareInbox>()),
      m_servers(std::make_unique<ServerService>(*m_api, app.mode(), app.tokens())),
      m_invites(std::make_unique<InviteService>(*m_api, [&app]() -> Analytics & { return app.analytics(); })),
      m_channels(std::make_unique<ChannelService>(*m_api, app.clock(), *this)),
      m_roles(std::make_unique<RoleService>(*m_api)),
      m_moderation(std::make_unique<ModerationService>(*m_api, app.mode())),
      m_bots(std::make_unique<BotService>(*m_api, app.mode(), app.tokens(), *m_cosmetics, *m_roles, *this)),
      m_members(std::make_unique<MemberService>(MemberService::Services{.api = *m_api,
                                                                        .mode = app.mode(),
                                                                        .clock = app.clock(),
                                                                        .profiles = *m_profiles,
                                                                        .bots = *m_bots,
                                                                        .servers = *m_servers,
                                                                        .caches = *m_caches,
                                                                        .cosmetics = *m_cosmetics,
                                                                        .owner = *this})),
      m_staff(std::make_unique<StaffService>(*m_api, app.tokens())),
      m_auditLog(std::make_unique<AuditLogService>(*m_api, *m_profiles, *this))
{
    // In offgrid mode the server list is the self-hosted servers saved on this device.
    m_servers->setOffgridServers(std::make_shared<BookmarkOffgridServers>(
        [app = QPointer<AppContext>(&app)] { return app ? &app->offgridServers() : nullptr; },
        [app = QPointer<AppContext>(&app)] { return app ? &app->offgrid() : nullptr; }));
    // The offgrid purge forgets a server's read state and mention patterns in the current session.
    server_state::registerSessionForgetters(app);
    // Banners other users switch to reach the registry the rows draw from; the listener ends with
    // the session.
    if (const auto core = m_api->coreWs)
        core->on(QStringLiteral("banners_changed")).listen(this, [this](const Json &frame) {
            m_cosmetics->applyBannersChanged(frame);
        });
}

SessionContext::~SessionContext()
{
    // Does nothing when AppContext has already shut the session down; it covers a context
    // destroyed without that call.
    shutDown();
    // Deleted by hand: as a child the pool would last until the QObject base destructor, when
    // members it was built on, such as m_api and m_profiles, are gone.
    delete m_communityPool;
    m_communityPool = nullptr;
}

discord::DiscordBridgeService &SessionContext::discordBridge()
{
    if (!m_discordBridge)
        m_discordBridge = std::make_unique<discord::DiscordBridgeService>(discord::BridgeHooks::forSession(*this));
    return *m_discordBridge;
}

CustomEmojiService &SessionContext::customEmojis()
{
    if (!m_customEmojis)
        m_customEmojis = std::make_unique<CustomEmojiService>(*m_api, m_app.mode());
    return *m_customEmojis;
}

server_settings::ServerScopes &SessionContext::serverScopes()
{
    // The timers passed here are the application's forwarder, so a source installed later applies
    // to these scopes too.
    if (!m_serverScopes)
        m_serverScopes = std::make_unique<server_settings::ServerScopes>(
            server_settings::ServerScope::Services{.tokens = m_app.tokens(),
                                                   .timers = m_app.timers(),
                                                   .members = *m_members,
                                                   .moderation = *m_moderation,
                                                   .roles = *m_roles});
    return *m_serverScopes;
}

// The policy lambdas call customEmojis() when they run, so making the sticker service does not
// make the emoji service; the first read or write of the policy does.
StickerService &SessionContext::stickers()
{
    if (!m_stickers) {
        m_stickers = std::make_unique<StickerService>(*m_api, *m_servers);
        // The sticker picker and the emoji picker obey one copy of the open server's
        // "allow_external_emojis": the emoji service's.
        m_stickers->setPolicyCache({[this]() -> std::optional<bool> { return customEmojis().serverAllowsExternal(); },
                                    [this](bool allows) { customEmojis().setServerAllowsExternal(allows); }});
    }
    return *m_stickers;
}

// The price service gets a way to ask for the core client, not the client itself, so it sees
// whatever m_api holds at that moment.
PriceCatalogService &SessionContext::prices()
{
    if (!m_prices)
        m_prices = std::make_unique<PriceCatalogService>(app().mode(), [this] { return m_api->coreApi; });
    return *m_prices;
}

SparksCelebrations &SessionContext::sparksCelebrations()
{
    if (!m_sparksCelebrations)
        m_sparksCelebrations = std::make_unique<SparksCelebrations>();
    return *m_sparksCelebrations;
}

PetStates &SessionContext::pets()
{
    if (!m_pets)
        m_pets = std::make_unique<PetStates>(*m_api, m_voicePresence.get(), m_app.timers(),
                                             [this] { return m_identity.userId; });
    return *m_pets;
}

rewards::RewardMoments &SessionContext::rewardMoments()
{
    if (!m_rewardMoments)
        m_rewardMoments = std::make_unique<rewards::RewardMoments>(m_app.timers());
    return *m_rewardMoments;
}

rewards::AvatarMotion &SessionContext::avatarMotion()
{
    if (!m_avatarMotion)
        m_avatarMotion = std::make_unique<rewards::AvatarMotion>();
    return *m_avatarMotion;
}

// The announcer is the application's RewardService, which stays when the account changes, while
// this state belongs to one user. Both accessors are called rewards(), so mind which object is
// asked.
rewards::RewardsState &SessionContext::rewards()
{
    if (!m_rewards)
        m_rewards = std::make_unique<rewards::RewardsState>(rewards::RewardsState::Services{
            .api = *m_api,
            .mode = m_app.mode(),
            .userId = m_identity.userId,
            .cosmetics = *m_cosmetics,
            .profiles = *m_profiles,
            .announcer = m_app.rewards(),
        });
    return *m_rewards;
}

SupporterLevels &SessionContext::supporterLevels()
{
    // Levels are looked up by server id but come from the core client, not from that server's own
    // community client. The plan wallets below work the same way.
    if (!m_supporterLevels)
        m_supporterLevels = std::make_unique<SupporterLevels>(app().clock(), app().mode(), [this](QString serverId) {
            return sparks::memberLevels(m_api->coreApi, serverId);
        });
    return *m_supporterLevels;
}

PlanWallets &SessionContext::planWallets()
{
    if (!m_planWallets)
        m_planWallets = std::make_unique<PlanWallets>(
            app().clock(), [this](QString serverId) { return sparks::serverWallet(m_api->coreApi, serverId); });
    return *m_planWallets;
}

LinkPreviewService &SessionContext::linkPreviews()
{
    // Made with the session as its parent, so nothing in this class deletes it.
    if (!m_linkPreviews)
        m_linkPreviews = new LinkPreviewService(*m_api, *m_caches, this);
    return *m_linkPreviews;
}

EmbedImageProxy &SessionContext::embedImages()
{
    if (!m_embedImages)
        m_embedImages = new EmbedImageProxy(*m_api, m_app.clock(), this);
    return *m_embedImages;
}

composer::ComposerInsert &SessionContext::composerInsert()
{
    if (!m_composerInsert)
        m_composerInsert = std::make_unique<composer::ComposerInsert>();
    return *m_composerInsert;
}

GifFavorites &SessionContext::gifFavorites()
{
    if (!m_gifFavorites)
        m_gifFavorites = new GifFavorites(*m_api, m_app.mode(), m_app.tokens(), this);
    return *m_gifFavorites;
}

ChannelChatStore &SessionContext::chatStore()
{
    if (!m_chatStore)
        m_chatStore = new ChannelChatStore(*m_api, *m_messages, m_app.clock(), this);
    return *m_chatStore;
}

// Direct messages, attachments and preview opt-ins each call this while being made, so the first
// of them also creates the encryption session.
crypto::E2eeSession &SessionContext::e2ee()
{
    if (!m_e2ee)
        m_e2ee = std::make_unique<crypto::E2eeSession>(*this);
    return *m_e2ee;
}

// Preferences and analytics go in as lambdas because both can be replaced on the application
// context while this service lives. The encryption session is passed directly and is therefore
// made first.
dm::DMService &SessionContext::dms()
{
    if (!m_dms) {
        // The lambdas capture this local reference by reference, which binds them to the
        // AppContext itself, so they stay valid after the method returns.
        AppContext &app = m_app;
        m_dms = std::make_unique<dm::DMService>(
            dm::DMService::Services{.api = *m_api,
                                    .mode = app.mode(),
                                    .tokens = app.tokens(),
                                    .preferences = [&app]() -> Preferences & { return app.preferences(); },
                                    .identity = m_identity,
                                    .e2ee = e2ee(),
                                    .recentDestinations = *m_recentDestinations,
                                    .clock = app.clock(),
                                    .analytics = [&app]() -> Analytics & { return app.analytics(); }});
    }
    return *m_dms;
}

// The user id comes from the direct message service and not from m_identity. It is asked for
// inside the lambda, so that service is made only when the id is first needed.
dm::DmCallService &SessionContext::dmCalls()
{
    if (!m_dmCalls)
        m_dmCalls = std::make_unique<dm::DmCallService>(*m_api, m_app.mode(), [this] { return dms().ownUserId(); });
    return *m_dmCalls;
}

voice::VoiceTokenCache &SessionContext::voiceTokens()
{
    if (!m_voiceTokens) {
        m_voiceTokens = std::make_unique<voice::VoiceTokenCache>(
            m_app.clock(),
            [this](CommunityTarget server, QString room, QString username) {
                // The token is requested through the client for the server the caller names, so
                // one cache can serve rooms on several servers.
                return voice::VoiceTokenCache::fetchFrom(m_api->clientFor(server), room, username);
            },
            &m_app.tokens().authStateStream());
    }
    return *m_voiceTokens;
}

voice::SessionVoice &SessionContext::voice()
{
    if (!m_voice) {
        // The kind of voice is chosen once, at the first call. If the native half is installed
        // after that, this session keeps its presence-only voice, and only a new session gets
        // sound.
        if (m_app.media().hasNativeHalf())
            m_voice = std::make_unique<voice::SessionVoice>(
                [this](std::function<void(const home::Snack &)> snacks) {
                    return voice::makeSessionVoiceServices(*this, std::move(snacks));
                },
                std::make_unique<voice::JanusVoiceClient>(m_app.media(), m_app.timers()), m_app.timers(),
                m_app.clock());
        else
            // Without a media stack the session announces the user's presence and carries no sound.
            m_voice = std::make_unique<voice::SessionVoice>(
                std::make_unique<PresenceVoiceSession>(presenceVoiceServicesOf(*this)));
    }
    return *m_voice;
}

// The opt-ins must be cleared whenever the encryption locks, so making them also makes the
// encryption session to hang the hook on.
bubbles::PreviewOptIns &SessionContext::previewOptIns()
{
    if (!m_previewOptIns) {
        m_previewOptIns = std::make_unique<bubbles::PreviewOptIns>();
        // Every lock of the encryption forgets the choices.
        e2ee().service().addLockHook(m_previewOptIns.get(),
                                     [optIns = QPointer<bubbles::PreviewOptIns>(m_previewOptIns.get())] {
                                         // If the opt-ins are destroyed before the encryption
                                         // service, a later lock finds a null pointer here and
                                         // does nothing.
                                         if (optIns)
                                             optIns->clear();
                                     });
    }
    return *m_previewOptIns;
}

ChannelListSnapshots &SessionContext::channelListSnapshots()
{
    if (!m_channelListSnapshots)
        m_channelListSnapshots = std::make_unique<ChannelListSnapshots>();
    return *m_channelListSnapshots;
}

// Handed out as a shared pointer, so a caller still at work can keep the caches past the end of
// the session. The next session makes its own.
std::shared_ptr<discovery::Caches> SessionContext::discoveryCaches()
{
    if (!m_discoveryCaches)
        m_discoveryCaches = std::make_shared<discovery::Caches>();
    return m_discoveryCaches;
}

bubbles::AttachmentCache &SessionContext::attachments()
{
    // The core client is passed as a raw pointer: the cache does not keep it alive and must not be
    // used after m_api is gone.
    if (!m_attachments)
        m_attachments = bubbles::makeAttachmentCache(*this, api().coreApi.get(), e2ee().service());
    return *m_attachments;
}

bubbles::PresignCache &SessionContext::posterPresigns()
{
    if (!m_posterPresigns)
        m_posterPresigns = bubbles::makePosterPresigns(api().coreApi.get(), app().clock());
    return *m_posterPresigns;
}

// Both connects are detached, so this returns before either socket is up, and a failure of the
// core one does not keep the community one from starting.
void SessionContext::connectSockets()
{
    // A late call, for example from work begun before a sign-out, must not reopen what shutDown()
    // closed.
    if (m_shutDown)
        return;
    if (const auto core = m_api->coreWs)
        async::detach(this, core->connect(), "core socket");
    // Needs both a configured address and a socket object; with an empty address only the core
    // socket connects.
    if (!m_app.apiSettings().communityServerUrl.isEmpty() && m_api->communityWs)
        async::detach(this, m_api->communityWs->connect(), "community socket");
}

// Closes the connections but destroys no service, so coroutines still running find their objects
// in place until the context is deleted. A second call returns at once, which lets both AppContext
// and the destructor call it.
void SessionContext::shutDown()
{
    if (m_shutDown)
        return;
    // Set before any closing starts. The community pool reads this flag through the lambda given
    // to it in the constructor, and a call that comes back here from one of the steps below stops
    // at the test above.
    m_shutDown = true;
    // The call ends first, while the sockets and clients its leave and beacon go through are open.
    if (m_voice)
        m_voice->end();
    // The member is tested directly, as with m_voice, since going through an accessor that makes
    // its object on demand would create one just to end it.
    if (m_soundboard)
        m_soundboard->service().dispose();
    // The pool goes before the clients it was built on, and closing those comes last because the
    // steps above may still send through them.
    m_communityPool->disconnectAll();
    m_api->closeAll();
}

// Takes nothing from the session. It is kept here so that it outlasts the screens that use it and
// ends with the account's session, as do the saves below.
activities::ChessAttested &SessionContext::chessAttested()
{
    if (!m_chessAttested)
        m_chessAttested = std::make_unique<activities::ChessAttested>();
    return *m_chessAttested;
}

activities::QuorinKingdomSaves &SessionContext::kingdomSaves()
{
    if (!m_kingdomSaves)
        m_kingdomSaves = std::make_unique<activities::QuorinKingdomSaves>();
    return *m_kingdomSaves;
}
