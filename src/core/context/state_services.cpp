/*
 * Fills the Services bundles of several screen states from one session. What belongs to the
 * session is taken from it directly, while timers, the clock, tokens and sounds come from the
 * AppContext behind session.app(). Nothing is kept here: the functions call accessors and hand the
 * results on. Sounds and preferences travel as lambdas, so their accessor runs when the lambda is
 * called, not while the bundle is built. Those lambdas refer to the AppContext, which has to
 * outlive the states that use them.
 */
#include "core/context/state_services.h"

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/rewards/reward_celebrator.h"

ChannelChatState::Services channelChatServicesOf(SessionContext &session)
{
    // The sounds lambda captures this reference, which binds it to the AppContext itself rather
    // than to the local name, so it can still be called after this function has returned.
    AppContext &app = session.app();
    return {.store = session.chatStore(),
            .api = session.api(),
            .caches = session.caches(),
            .profiles = session.profiles(),
            .members = session.members(),
            .roles = session.roles(),
            .channels = session.channels(),
            .messages = session.messages(),
            .messageActions = session.messageActions(),
            .readState = session.readState(),
            .tokens = app.tokens(),
            .timers = app.timers(),
            .clock = app.clock(),
            .sounds = [&app]() -> SoundNotificationService & { return app.sounds(); },
            .moments = &session.rewardMoments()};
}

ChannelListState::Services channelListServicesOf(SessionContext &session)
{
    AppContext &app = session.app();
    // The session itself goes in as owner besides its parts. Designated initializers have to
    // follow the order in which Services declares its fields, so a new entry goes at its declared
    // place.
    return {.owner = session,
            .identity = session.identity(),
            .api = session.api(),
            .snapshots = session.channelListSnapshots(),
            .channels = session.channels(),
            .members = session.members(),
            .roles = session.roles(),
            .readState = session.readState(),
            .mentionPatterns = session.mentionPatterns(),
            .voicePresence = session.voicePresence(),
            .timers = app.timers(),
            .clock = app.clock(),
            .sounds = [&app]() -> SoundNotificationService & { return app.sounds(); },
            .preferences = [&app]() -> Preferences & { return app.preferences(); }};
}

ChatAttachments::Services chatAttachmentServicesOf(SessionContext &session)
{
    return {.api = session.api(), .tokens = session.app().tokens(), .clock = session.app().clock()};
}

PresenceVoiceSession::Services presenceVoiceServicesOf(SessionContext &session)
{
    return {.presence = session.voicePresence(),
            .profiles = session.profiles(),
            .calls = session.dmCalls(),
            .moderation = session.moderation()};
}

namespace dm {

DmChatState::Services chatServicesOf(SessionContext &session)
{
    AppContext &app = session.app();
    return {.dms = session.dms(),
            .timers = app.timers(),
            .clock = app.clock(),
            .sounds = [&app]() -> SoundNotificationService & { return app.sounds(); },
            .moments = &session.rewardMoments()};
}

DmSidebarState::Services sidebarServicesOf(SessionContext &session)
{
    AppContext &app = session.app();
    return {.dms = session.dms(),
            .friends = session.friends(),
            .profiles = session.profiles(),
            .timers = app.timers(),
            .clock = app.clock()};
}

} // namespace dm
