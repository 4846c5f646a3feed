#ifndef VEBRIN_CORE_CONTEXT_APP_CONTEXT_H
#define VEBRIN_CORE_CONTEXT_APP_CONTEXT_H
// The application context: the process-wide services (preferences, secret store, trust store,
// clock and timers, the login's token manager, the clients' settings) and the session context of
// the account signed in now. main makes one at start and hands it on; a test makes a fresh one
// (testsupport::SessionFixture). Nothing reaches a context statically: whoever needs one is given
// it (a constructor parameter, or the context of an object it already has).
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

#include "core/api/api_clients.h"
#include "core/api/token_manager.h"
#include "core/base/clock.h"
#include "core/context/ui_services.h"

class DeviceSettingsStore;
class MediaVolume;
class Preferences;
class SecretStore;
class SettingsService;
class SessionContext;
class TimerSource;
class TrustStore;
class OffgridServerStore;

struct AppContextOptions
{
    // The preferences store; none: the file in the user's config folder, opened on first use.
    std::shared_ptr<Preferences> preferences;
    // The secret store; none: the desktop's Secret Service, reached on first use.
    std::shared_ptr<SecretStore> secrets;
    // The timer source (not owned); none: QTimer.
    TimerSource *timers = nullptr;
    // The folder of the device settings' blob files; empty: "device_settings" in the data folder.
    QString blobDirectory;
};

class ActivityService;
class AppFocus;
class CoreHealth;
class OffgridService;
class AppModeState;
class Analytics;
class PushService;
class RewardService;
class EmailVerification;
class ErrorReporter;
class LicenseRegistry;
class UpdateController;
class ServerListCache;
class SoundNotificationService;
class CallSounds;
class CallRingtone;
class MuteStateReloads;
class WinterSnow;
class ProfanityFilter;
namespace media {
class MediaPlugin;
} // namespace media
namespace servers {
class ServerEntry;
}
namespace links {
class DeepLinkHandler;
class PendingJoin;
class PendingReferral;
} // namespace links

class AppContext : public QObject
{
    Q_OBJECT
public:
    using Options = AppContextOptions;

    explicit AppContext(Options options = Options(), QObject *parent = nullptr);
    ~AppContext() override;
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    Preferences &preferences();
    std::shared_ptr<Preferences> preferencesPtr();
    SecretStore &secrets();
    std::shared_ptr<SecretStore> secretsPtr();
    // The installed timer source: a reference kept follows a replacement installed later.
    TimerSource &timers();
    // Whether the program is in the foreground (animations pause in the background; made on first
    // use).
    AppFocus &focus();
    // Core or offgrid mode (see core/services/app_mode.h), kept in this context's preferences.
    AppModeState &mode() { return *m_mode; }
    const AppModeState &mode() const { return *m_mode; }
    // Whether the program runs against a self-hosted server (no central service behind it).
    bool offgridMode() const;
    TrustStore &trustStore() { return *m_trustStore; }
    TokenManager &tokens() { return *m_tokens; }
    ApiSettings &apiSettings() { return m_apiSettings; }
    DeviceSettingsStore &deviceSettings() { return *m_deviceSettings; }
    SettingsService &settings() { return *m_settings; }
    MediaVolume &mediaVolume() { return *m_mediaVolume; }
    // The signed-in user's last server list on disk.
    ServerListCache &serverListCache() { return *m_serverListCache; }
    // Game detection and its game lists (made on first use); tests may put in their own.
    ActivityService &activity() { return *activityPtr(); }
    std::shared_ptr<ActivityService> activityPtr();
    void setActivity(std::shared_ptr<ActivityService> activity) { m_activity = std::move(activity); }
    RewardService &rewards();
    // The saved self-hosted servers (made on first use).
    OffgridServerStore &offgridServers();
    // Offgrid mode's switches, its requests before a session and the per-server forgetters of its
    // purge (made on first use).
    OffgridService &offgrid();
    // Whether the central service can be reached: the health probe's verdict and what the sign-in
    // requests report (made on first use).
    CoreHealth &coreHealth();
    // The e-mail confirmation watcher (made on first use).
    EmailVerification &emailVerification();
    // The crash and error reporter (made on first use; it sends nothing until started).
    ErrorReporter &errorReporter();
    // The open-source notices registered at start (made on first use).
    LicenseRegistry &licenses();
    // The update banner's state (made on first use).
    UpdateController &updates();
    // Analytics and push registration: this context's own (made on first use) unless a test put
    // in a replacement (not owned; nullptr puts the own one back).
    Analytics &analytics();
    void setAnalytics(Analytics *analytics) { m_analytics = analytics; }
    PushService &push();
    void setPush(PushService *push) { m_push = push; }
    // What the widget side keeps on this context, one object per type, made on first use and
    // gone with the context (the places where features plug into each other's screens:
    // shellHooks(app) in features/shell/shell_hooks.h). Core never names these types.
    template<class T> T &attachment()
    {
        std::shared_ptr<void> &slot = m_attachments[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_shared<T>();
        return *static_cast<T *>(slot.get());
    }
    // Notification sounds (made on first use; tests give it a recording sink).
    SoundNotificationService &sounds();
    // The tones of calls between users and the choices behind them.
    CallSounds &callSounds();
    CallRingtone &callRingtone();
    // When each server's mute states were last loaded (made on first use).
    MuteStateReloads &muteStateReloads();
    // This device's switches of the seasonal snow and the swear-word mask (made on first use; the
    // start-up restores them from the preferences).
    WinterSnow &winterSnow();
    ProfanityFilter &profanityFilter();
    // What the links the program was given carry (a join waiting across sign-in, a referral code)
    // and their handler (made on first use).
    links::PendingJoin &pendingJoin();
    links::PendingReferral &pendingReferral();
    links::DeepLinkHandler &deepLinks();
    // The signal that the home window shows a server, for those who wait to uncover it (made on
    // first use).
    servers::ServerEntry &serverEntry();
    // The media plug-in's program side with the installed native half (made on first use; none
    // installed: every method fails as missing).
    media::MediaPlugin &media();
    // The widget side's process-wide services (see ui_services.h).
    UiServices &ui() { return m_ui; }
    // Wall-clock time in milliseconds since the epoch (the replacement clock when one is set).
    qint64 nowMs() const;
    // The clock behind nowMs(); a reference to it sees a replacement set later.
    const Clock &clock() const { return m_clock; }

    // The session context of the current identity; never null (a signed-out one while nobody is
    // signed in). It is replaced, never reused, when the token manager's identity changes.
    SessionContext &session() { return *m_session; }
    // Replaces the session context with a fresh one for the same identity (the boot does this
    // once the clients' settings are known).
    void renewSession();

    // Replacements of the stores, timers and clock (tests); none restores the default.
    void setPreferences(std::shared_ptr<Preferences> preferences);
    void setSecrets(std::shared_ptr<SecretStore> secrets);
    void setTimers(TimerSource *timers);
    void setClock(std::function<qint64()> nowMs);

Q_SIGNALS:
    // The session context is about to be shut down (it is still whole during this signal): the
    // UI of that session (its SessionRoot with every screen and dialog) is deleted now, before
    // any of its services goes. Also emitted for the last session when the context is destroyed.
    void sessionEnding(SessionContext *session);
    // After the session context was replaced; the previous one is shut down and deleted later.
    void sessionChanged(SessionContext *session);

private:
    void replaceSession(const SessionIdentity &identity);

    std::shared_ptr<Preferences> m_preferences;
    std::shared_ptr<SecretStore> m_secrets;
    TimerSource *m_timers = nullptr;
    std::unique_ptr<TimerSource> m_qtTimers;
    // Forwards to m_timers, else m_qtTimers (see timers()).
    std::unique_ptr<TimerSource> m_installedTimers;
    Clock m_clock;
    std::unique_ptr<TrustStore> m_trustStore;
    std::unique_ptr<AppModeState> m_mode;
    std::unique_ptr<AppFocus> m_focus;
    ApiSettings m_apiSettings;
    std::shared_ptr<ActivityService> m_activity;
    std::unique_ptr<RewardService> m_rewards;
    EmailVerification *m_emailVerification = nullptr; // child
    TokenManager *m_tokens = nullptr;                 // child
    SessionContext *m_session = nullptr;              // child
    std::unique_ptr<DeviceSettingsStore> m_deviceSettings;
    std::unique_ptr<SettingsService> m_settings;
    std::unique_ptr<MediaVolume> m_mediaVolume;
    std::unique_ptr<OffgridServerStore> m_offgridServers;
    std::unique_ptr<OffgridService> m_offgrid;
    std::unique_ptr<CoreHealth> m_coreHealth;
    std::unique_ptr<ServerListCache> m_serverListCache;
    std::unique_ptr<SoundNotificationService> m_sounds;
    std::unique_ptr<CallSounds> m_callSounds;
    std::unique_ptr<CallRingtone> m_callRingtone;
    std::unique_ptr<MuteStateReloads> m_muteStateReloads;
    std::unique_ptr<WinterSnow> m_winterSnow;
    std::unique_ptr<ProfanityFilter> m_profanityFilter;
    std::unique_ptr<links::PendingJoin> m_pendingJoin;
    std::unique_ptr<links::PendingReferral> m_pendingReferral;
    std::unique_ptr<links::DeepLinkHandler> m_deepLinks;
    std::unique_ptr<servers::ServerEntry> m_serverEntry;
    std::unique_ptr<media::MediaPlugin> m_media;
    ErrorReporter *m_errorReporter = nullptr; // child
    std::unique_ptr<LicenseRegistry> m_licenses;
    std::unique_ptr<UpdateController> m_updates;
    Analytics *m_analytics = nullptr;
    std::unique_ptr<Analytics> m_ownAnalytics;
    PushService *m_push = nullptr;
    std::unique_ptr<PushService> m_ownPush;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_attachments;
    UiServices m_ui;
};

#endif // VEBRIN_CORE_CONTEXT_APP_CONTEXT_H
