/*
 * Holds the process-wide services and the one current session context, and swaps that session when
 * the token manager reports another identity. The constructor makes what a session needs from the
 * start; many other services are made by their accessor on the first call and kept. Where such a
 * service needs the session's clients, it gets a lambda that asks this context at each use, so it
 * follows a session swap without being rebuilt. The accessors test and set plain pointers without
 * a lock, so they need to be called on one thread.
 */
#include "core/context/app_context.h"

#include "core/context/app_wiring.h"

#include "core/focus/app_focus.h"
#include "core/services/app_mode.h"

#include <QDateTime>

#include <utility>

#include "core/analytics/analytics.h"
#include "core/analytics/error_reporting.h"
#include "core/api/api_clients.h"
#include "core/api/trust_store.h"
#include "core/auth/email_verification.h"
#include "core/base/clock.h"
#include "core/boot_support/winter_snow.h"
#include "core/base/preferences.h"
#include "core/base/secret_store.h"
#include "core/context/session_context.h"
#include "core/sound/sound_notification_service.h"
#include "core/legal/app_licenses.h"
#include "core/media/plugin/media_plugin.h"
#include "core/push/push_service.h"
#include "core/services/activity/activity_service.h"
#include "core/services/community/server_list_cache.h"
#include "core/services/device_settings_store.h"
#include "core/services/messaging/drafts.h"
#include "core/services/messaging/read_state_service.h"
#include "core/services/offgrid_server_store.h"
#include "core/services/reward_service.h"
#include "core/services/settings_service.h"
#include "core/sound/call_sounds.h"
#include "core/services/voice_volumes.h"
#include "core/servers/server_entry.h"
#include "core/shell/core_health.h"
#include "core/shell/offgrid_service.h"
#include "core/shell/update_controller.h"
#include "core/theme/theme_state.h"
#include "core/utils/links/deep_link_handler.h"
#include "core/utils/links/pending_join.h"
#include "core/utils/text/profanity_filter.h"

namespace {
// What timers() hands out: each timer starts on the source installed at that moment, so a service
// that keeps the reference follows a replacement installed later.
class InstalledTimers final : public TimerSource
{
public:
    explicit InstalledTimers(std::function<TimerSource &()> installed) : m_installed(std::move(installed)) {}
    std::shared_ptr<TimerHandle> start(QObject *context, std::chrono::milliseconds delay,
                                       std::function<void()> fn) override
    {
        return m_installed().start(context, delay, std::move(fn));
    }

private:
    std::function<TimerSource &()> m_installed;
};
} // namespace

// Members are initialised in the header's declaration order, not in the order written here. The
// clock is passed to the token manager and the installed timers to the UI services, so each must
// stay declared before its user.
AppContext::AppContext(Options options, QObject *parent)
    : QObject(parent), m_preferences(std::move(options.preferences)), m_secrets(std::move(options.secrets)),
      m_timers(options.timers), m_installedTimers(std::make_unique<InstalledTimers>([this]() -> TimerSource & {
          // A replacement source wins. The Qt one is made for the first timer that finds none
          // installed and is kept, so setTimers(nullptr) later goes back to the same object.
          if (m_timers)
              return *m_timers;
          if (!m_qtTimers)
              m_qtTimers = makeQtTimerSource();
          return *m_qtTimers;
      })),
      m_trustStore(std::make_unique<TrustStore>([this] { return secretsPtr(); })),
      m_mode(std::make_unique<AppModeState>([this]() -> Preferences & { return preferences(); })),
      m_tokens(new TokenManager(
          this, m_clock, [this] { return preferencesPtr(); }, [this] { return secretsPtr(); })),
      m_ui(ThemeStore{[this]() -> Preferences & { return preferences(); }, *m_installedTimers})
{
    auto blobs = options.blobDirectory.isEmpty()
                     ? FileDeviceSettingsBlobs::create()
                     : std::make_shared<FileDeviceSettingsBlobs>([dir = options.blobDirectory] { return dir; });
    m_deviceSettings = std::make_unique<DeviceSettingsStore>([this] { return preferencesPtr(); }, std::move(blobs));
    // settingsServices() dereferences the mode, the tokens and the device settings at once, so all
    // three must exist by now. Its account lambda reads the session, which is still null here, and
    // must not run before the session is made.
    m_settings = std::make_unique<SettingsService>(app_wiring::settingsServices(*this));
    m_mediaVolume = std::make_unique<MediaVolume>([this]() -> Preferences & { return preferences(); });
    m_serverListCache = std::make_unique<ServerListCache>(m_deviceSettings->blobsPtr(), *m_tokens);
    // Last of the services, because the session's constructor calls back into this context for the
    // mode, tokens, clock, timers and device settings.
    m_session = new SessionContext(*this, m_tokens->identity().value(), this);
    // The identity changes synchronously with the tokens in memory, so the session context is
    // swapped before any step runs with the new account's tokens.
    m_tokens->identity().listen(this, [this](const SessionIdentity &identity) {
        // An equal identity keeps the running session with its sockets and state; renewSession()
        // goes round this test.
        if (identity != m_session->identity())
            replaceSession(identity);
    });
}

AppContext::~AppContext()
{
    // The session's UI goes first, then its sockets and clients close before the token manager
    // they read tokens from goes.
    if (m_session) {
        Q_EMIT sessionEnding(m_session);
        m_session->shutDown();
    }
    // Deleted by hand: as a child it would otherwise live until the QObject base destructor, after
    // the members it was built on, such as the clock and the mode, are destroyed.
    delete m_session;
    m_session = nullptr;
}

// The reference is to the store in force now. setPreferences() gives up this context's share of
// it, so long-lived users keep the shared pointer or ask again at each use.
Preferences &AppContext::preferences()
{
    return *preferencesPtr();
}

std::shared_ptr<Preferences> AppContext::preferencesPtr()
{
    // Null stands for the default store, so after setPreferences(nullptr) the next call makes a
    // new one on the default path.
    if (!m_preferences)
        m_preferences = std::make_shared<Preferences>(Preferences::defaultPath());
    return m_preferences;
}

// installActivityPublisher() sets its hooks on the object this returns at that moment, so a
// replacement given to setActivity() has to be in place before it.
std::shared_ptr<ActivityService> AppContext::activityPtr()
{
    if (!m_activity)
        m_activity = std::make_shared<ActivityService>(app_wiring::activityServices(*this));
    return m_activity;
}

OffgridServerStore &AppContext::offgridServers()
{
    if (!m_offgridServers)
        m_offgridServers = std::make_unique<OffgridServerStore>(preferencesPtr());
    return *m_offgridServers;
}

OffgridService &AppContext::offgrid()
{
    if (!m_offgrid)
        m_offgrid = std::make_unique<OffgridService>(*this);
    return *m_offgrid;
}

// The clients are asked for through session() because this object outlives sessions: a stored
// reference would point into a context that has been shut down.
CoreHealth &AppContext::coreHealth()
{
    if (!m_coreHealth)
        m_coreHealth = std::make_unique<CoreHealth>(m_apiSettings, *m_mode, timers(),
                                                    [this]() -> ApiClients & { return session().api(); });
    return *m_coreHealth;
}

EmailVerification &AppContext::emailVerification()
{
    if (!m_emailVerification)
        m_emailVerification = new EmailVerification(
            *m_tokens, *m_mode, m_clock, [this]() -> ApiClients & { return session().api(); }, this);
    return *m_emailVerification;
}

CallSounds &AppContext::callSounds()
{
    if (!m_callSounds)
        m_callSounds = std::make_unique<CallSounds>(deviceSettings());
    return *m_callSounds;
}

// Makes the call sounds and the notification service as well if they are not there yet. Both are
// declared before m_callRingtone and so are destroyed after it.
CallRingtone &AppContext::callRingtone()
{
    if (!m_callRingtone)
        m_callRingtone = std::make_unique<CallRingtone>(callSounds(), sounds());
    return *m_callRingtone;
}

SoundNotificationService &AppContext::sounds()
{
    if (!m_sounds) {
        m_sounds = std::make_unique<SoundNotificationService>(m_clock);
        // The loader asks the settings service when it runs, so the volume is not fixed when the
        // sound service is made.
        m_sounds->setVolumeLoader([this] { return settings().getNotificationSoundVolume(); });
    }
    return *m_sounds;
}

MuteStateReloads &AppContext::muteStateReloads()
{
    if (!m_muteStateReloads)
        m_muteStateReloads = std::make_unique<MuteStateReloads>();
    return *m_muteStateReloads;
}

media::MediaPlugin &AppContext::media()
{
    if (!m_media)
        m_media = std::make_unique<media::MediaPlugin>(timers(), m_clock);
    return *m_media;
}

WinterSnow &AppContext::winterSnow()
{
    if (!m_winterSnow)
        m_winterSnow = std::make_unique<WinterSnow>(m_clock);
    return *m_winterSnow;
}

ProfanityFilter &AppContext::profanityFilter()
{
    if (!m_profanityFilter)
        m_profanityFilter = std::make_unique<ProfanityFilter>();
    return *m_profanityFilter;
}

// Held here and not on the session, since signing in replaces the session context and would take
// the waiting join with it.
links::PendingJoin &AppContext::pendingJoin()
{
    if (!m_pendingJoin)
        m_pendingJoin = std::make_unique<links::PendingJoin>();
    return *m_pendingJoin;
}

servers::ServerEntry &AppContext::serverEntry()
{
    if (!m_serverEntry)
        m_serverEntry = std::make_unique<servers::ServerEntry>(m_clock, [this]() -> TimerSource & { return timers(); });
    return *m_serverEntry;
}

links::PendingReferral &AppContext::pendingReferral()
{
    if (!m_pendingReferral)
        m_pendingReferral = std::make_unique<links::PendingReferral>();
    return *m_pendingReferral;
}

links::DeepLinkHandler &AppContext::deepLinks()
{
    if (!m_deepLinks)
        m_deepLinks = std::make_unique<links::DeepLinkHandler>(pendingJoin(), pendingReferral());
    return *m_deepLinks;
}

ErrorReporter &AppContext::errorReporter()
{
    if (!m_errorReporter)
        m_errorReporter = new ErrorReporter(this);
    return *m_errorReporter;
}

LicenseRegistry &AppContext::licenses()
{
    if (!m_licenses)
        m_licenses = std::make_unique<LicenseRegistry>();
    return *m_licenses;
}

UpdateController &AppContext::updates()
{
    if (!m_updates)
        m_updates = std::make_unique<UpdateController>();
    return *m_updates;
}

RewardService &AppContext::rewards()
{
    if (!m_rewards)
        m_rewards = std::make_unique<RewardService>();
    return *m_rewards;
}

SecretStore &AppContext::secrets()
{
    return *secretsPtr();
}

// The trust store and the token manager reach the secrets through lambdas on this method, so a
// store given to setSecrets() is what their next call gets.
std::shared_ptr<SecretStore> AppContext::secretsPtr()
{
    if (!m_secrets)
        m_secrets = std::make_shared<AskOnceSecretStore>(std::make_shared<KeychainSecretStore>());
    return m_secrets;
}

AppFocus &AppContext::focus()
{
    if (!m_focus)
        m_focus = std::make_unique<AppFocus>(timers());
    return *m_focus;
}

bool AppContext::offgridMode() const
{
    return m_mode->offgrid();
}

// Returns the forwarder and not m_timers, which may be null. Its address stays the same for the
// life of the context.
TimerSource &AppContext::timers()
{
    return *m_installedTimers;
}

// The replacement is tested first, so the context's own object is not made while one is installed.
// A kept reference does not follow a later setAnalytics(); the session's services ask through a
// lambda instead.
Analytics &AppContext::analytics()
{
    if (m_analytics)
        return *m_analytics;
    if (!m_ownAnalytics)
        m_ownAnalytics = std::make_unique<Analytics>(
            *m_tokens, m_apiSettings, *m_mode, [this]() -> Preferences & { return preferences(); },
            [this]() -> ApiClients & { return session().api(); });
    return *m_ownAnalytics;
}

PushService &AppContext::push()
{
    if (m_push)
        return *m_push;
    if (!m_ownPush)
        m_ownPush = std::make_unique<PushService>([this]() -> ApiClients & { return session().api(); },
                                                  [this]() -> Preferences & { return preferences(); });
    return *m_ownPush;
}

qint64 AppContext::nowMs() const
{
    return m_clock.nowMs();
}

// Services that ask through lambdas get the new store at their next call, but nothing here tells
// them to read again what they already loaded.
void AppContext::setPreferences(std::shared_ptr<Preferences> preferences)
{
    m_preferences = std::move(preferences);
    m_offgridServers.reset(); // its cache belonged to the old store
}
void AppContext::setSecrets(std::shared_ptr<SecretStore> secrets)
{
    m_secrets = std::move(secrets);
}
// Timers already started stay with the source that started them. The new source must stay alive
// for as long as it is installed.
void AppContext::setTimers(TimerSource *timers)
{
    m_timers = timers;
}
void AppContext::setClock(std::function<qint64()> nowMs)
{
    // Only the function inside m_clock changes, so references handed out by clock() stay valid.
    m_clock.set(std::move(nowMs));
}

void AppContext::renewSession()
{
    replaceSession(m_tokens->identity().value());
}

// While sessionEnding runs, session() still returns the old context; by sessionChanged it returns
// the new one. For a short time both contexts exist.
void AppContext::replaceSession(const SessionIdentity &identity)
{
    SessionContext *previous = m_session;
    // The previous session's UI is deleted while its context is still whole (a composer that goes
    // with it writes its draft now, before the drafts are cleared below).
    Q_EMIT sessionEnding(previous);
    // Sign-out and a switch to another account leave no draft of the previous one behind.
    const auto &previousUser = previous->identity().userId;
    // Going from user A to user B, or from A to signed out, clears A's drafts. Renewing A's own
    // session keeps them, and a signed-out context has no user to clear for.
    if (previousUser && previousUser != identity.userId)
        previous->drafts().clearAll();
    // The new context is current before the old one shuts down, so whatever asks for session()
    // during that shutdown gets the new one.
    m_session = new SessionContext(*this, identity, this);
    // Work still running for the previous session holds its clients alive through shared
    // pointers and checks an owner guard after each await; the context itself goes on the
    // event loop, so no frame resumes into freed state.
    previous->shutDown();
    previous->deleteLater();
    Q_EMIT sessionChanged(m_session);
}
